#include "app/main_window/renewal_session.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace tarvik {
namespace {

TEST(RenewalSession, ColumnFollowsTheStatusText) {
  const std::pair<std::string, int> cases[] = {
      {"확인 대기", 0}, {"검토 대기", 0}, {"실패", 0},      {"멈춤", 0},        {"중단됨", 0},
      {"진행 중", 1},   {"실행 중", 1},   {"준비 중", 1},   {"완료", 3},        {"취소됨", 3},
      {"대기", 2},      {"인증 필요", 2}, {"확인 필요", 2}, {"넘기는 중", 2},   {"전달 실패", 2},
      {"", 2},          {"완료 ", 2},     {"실패!", 2},     {"한도 초기화 대기", 2},
  };
  for (const auto& [status, column] : cases) {
    EXPECT_EQ(RenewalSession{.status = status}.column(), column) << status;
  }
}

TEST(RenewalSession, ColumnsAreListedInIndexOrder) {
  const auto& columns = renewalBoardColumns();
  const char* labels[] = {"확인 대기", "진행 중", "대기", "완료"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(columns[i].index, i);
    EXPECT_EQ(columns[i].id, std::to_string(i));
    EXPECT_EQ(columns[i].label, labels[i]);
    // A column's own label files a card into that column, except the waiting one.
    if (i != 2) {
      EXPECT_EQ(renewalSessionColumn(columns[i].label), i);
    }
  }
}

TEST(RenewalSession, CardIdHoldsTheProjectPathAndEscapesIt) {
  const RenewalSession a{.id = "s1", .projectPath = "/work/a"};
  const RenewalSession b{.id = "s1", .projectPath = "/work/b"};
  EXPECT_NE(renewalSessionCardId(a), renewalSessionCardId(b));
  EXPECT_EQ(renewalSessionCardId(a), R"(["/work/a","s1"])");
  EXPECT_EQ(renewalSessionCardId(RenewalSession{.id = "x\"y", .projectPath = R"(C:\앱)"}),
            R"(["C:\\앱","x\"y"])");
  // A path that is not UTF-8 still gives an id instead of throwing.
  EXPECT_FALSE(renewalSessionCardId(RenewalSession{.id = "s", .projectPath = "/w/\xff"}).empty());
  EXPECT_EQ(renewalSessionRowKey(a), "/work/a/s1");
}

}  // namespace
}  // namespace tarvik
