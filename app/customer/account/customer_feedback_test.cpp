#include "app/customer/account/customer_feedback.hpp"

#include "app/customer/account/customer_account_test_support.hpp"
#include "app/customer/account/customer_image_header.hpp"
#include "app/design/components/form/select.hpp"
#include "app/design/components/form/text_field.hpp"
#include "app/views/tarvik_button.hpp"
#include "engine/editing/text_editing_value.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tarvik {
namespace customer_feedback_test {

using namespace account_test;
using Json = nlohmann::ordered_json;

std::string pngHeader(std::uint32_t width, std::uint32_t height) {
  std::string bytes = std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\0\0\0\x0dIHDR", 8);
  for (auto value : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
  }
  return bytes + std::string("\x08\x06\0\0\0", 5);
}

std::string jpegHeader(std::uint16_t width, std::uint16_t height) {
  std::string bytes("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x11\x08", 13);
  bytes += {static_cast<char>(height >> 8), static_cast<char>(height & 0xFF), static_cast<char>(width >> 8),
            static_cast<char>(width & 0xFF)};
  return bytes + std::string(10, '\0');
}

TEST(CustomerImageHeader, ReadsTheSizeBeforeAnyPixelAndBoundsIt) {
  const struct {
    std::string bytes;
    std::optional<CustomerImageHeader> header;
    bool decodable;
  } cases[] = {
      {pngHeader(8000, 5000), CustomerImageHeader{CustomerImageHeader::Kind::png, 8000, 5000}, true},
      {pngHeader(8000, 5001), CustomerImageHeader{CustomerImageHeader::Kind::png, 8000, 5001}, false},
      {pngHeader(0x7fffffff, 0x7fffffff), CustomerImageHeader{CustomerImageHeader::Kind::png, 0x7fffffff, 0x7fffffff}, false},
      {pngHeader(0, 10), CustomerImageHeader{CustomerImageHeader::Kind::png, 0, 10}, false},
      {jpegHeader(640, 480), CustomerImageHeader{CustomerImageHeader::Kind::jpeg, 640, 480}, true},
      {jpegHeader(65535, 65535), CustomerImageHeader{CustomerImageHeader::Kind::jpeg, 65535, 65535}, false},
      {pngHeader(10, 10).substr(0, 20), std::nullopt, false},
      {jpegHeader(10, 10).substr(0, 14), std::nullopt, false},
      {"GIF89a\x10\x00\x10\x00", std::nullopt, false},
      {"", std::nullopt, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(readCustomerImageHeader(c.bytes), c.header) << c.bytes.size();
    EXPECT_EQ(customerImageDecodable(c.bytes), c.decodable) << c.bytes.size();
  }
  for (std::string text : {"", "f", "fo", "foo", "foob", "\xff\x00\x80"}) {
    EXPECT_EQ(decodeCustomerBase64(encodeCustomerBase64(text)), text);
  }
  EXPECT_EQ(encodeCustomerBase64("fo"), "Zm8=");
  for (const char* bad : {"Zm8", "Z=m8", "Zm8=Zm8=", "Zm 8", "Z%8="}) EXPECT_FALSE(decodeCustomerBase64(bad)) << bad;
}

TEST(CustomerFeedbackReplies, FlagsAreTheTextTrueAndDatesAreCutToTen) {
  const struct {
    Json reply;
    bool flag;
  } cases[] = {{{{"isAdmin", "true"}}, true},  {{{"isAdmin", true}}, false}, {{{"isAdmin", "TRUE"}}, false},
               {{{"isAdmin", "false"}}, false}, {Json::object(), false},     {{{"isAdmin", 1}}, false}};
  for (const auto& c : cases) EXPECT_EQ(CustomerFeedback::replyFlag(c.reply, "isAdmin"), c.flag) << c.reply.dump();
  EXPECT_EQ(CustomerFeedback::shownDate("2026-03-01T09:00:00Z"), "2026-03-01");
  EXPECT_EQ(CustomerFeedback::shownDate("3월"), "3월");
  EXPECT_EQ(CustomerFeedback::shownDate(""), "");
}

class Board : public OverDevcloud {
 protected:
  Board() : OverDevcloud({1000, 900}) {}

  std::int64_t file(const std::string& title, Json extra = Json::object()) {
    Json body{{"kind", "bug"}, {"title", title}, {"description", "설명"}, {"reason", ""}, {"steps", ""}, {"screenshot", nullptr}};
    for (auto& [key, value] : extra.items()) body[key] = value;
    auto reply = run(client->feedback("create", body));
    return std::stoll(reply["id"].get<std::string>());
  }
  void show() {
    tester.pumpWidget(views::look_test::lookRoot(
        CustomerFeedback({.server = client.get(),
                          .showIssueForm = [this](engine::BuildContext&, CustomerServerService&,
                                                  std::string kind) -> awaitable<std::optional<std::int64_t>> {
                            formKinds.push_back(kind);
                            co_return formAnswer;
                          },
                          .executor = tester.loop().executor()}),
        1.0, engine::Size{1000, 900}));
    settle();
  }
  void settle() {
    const auto idle = [&] {
      tester.pump();
      return !tester.exists(find::byKey(keyOf("customer.feedback.progress")));
    };
    ASSERT_TRUE(tester.runAsync(idle, std::chrono::milliseconds(5000)));
    tester.pumpAndSettle();
  }
  void press(const std::string& key) {
    tester.tap(find::byKey(keyOf(key)));
    settle();
  }
  /// Presses a button that may lie below the fold.
  void activate(const std::string& key) {
    tester.widget<views::TarvikButton>(find::byKey(keyOf(key))).props.onPressed();
    settle();
  }
  bool enabled(const std::string& key) {
    return static_cast<bool>(tester.widget<views::TarvikButton>(find::byKey(keyOf(key))).props.onPressed);
  }
  std::string pageText() {
    for (const char* n : {"1", "2", "3"}) {
      if (tester.exists(find::text(n))) return n;
    }
    return "";
  }
  int comments(std::int64_t id) {
    auto reply = run(client->feedback("detail", Json{{"issueId", id}, {"commentOffset", 0}}));
    return static_cast<int>(Json::parse(reply["comments"].get<std::string>()).size());
  }

  std::vector<std::string> formKinds;
  std::optional<std::int64_t> formAnswer;
};

TEST_F(Board, PagesByThirtyAndFiltersReturnToTheFirstPage) {
  signIn("mina@example.com");
  show();
  EXPECT_TRUE(tester.exists(find::text("아직 이슈가 없습니다. 첫 의견을 남겨 주세요.")));
  for (int i = 0; i < 31; ++i) file("이슈 " + std::to_string(i));
  press("customer.feedback.home");
  EXPECT_FALSE(tester.exists(find::text("아직 이슈가 없습니다. 첫 의견을 남겨 주세요.")));
  EXPECT_EQ(pageText(), "1");
  EXPECT_FALSE(enabled("customer.feedback.previous"));
  EXPECT_TRUE(enabled("customer.feedback.next"));
  activate("customer.feedback.next");
  EXPECT_EQ(pageText(), "2");
  EXPECT_TRUE(tester.exists(find::text("#31  이슈 30")));
  EXPECT_TRUE(enabled("customer.feedback.previous"));
  EXPECT_FALSE(enabled("customer.feedback.next"));
  tester.tap(find::byKey(keyOf("customer.feedback.kind.bug")));
  settle();
  EXPECT_EQ(pageText(), "1");
  EXPECT_TRUE(tester.exists(find::text("#1  이슈 0")));
}

TEST_F(Board, VotesAndCommentsReloadFromTheReplyAndBlankCommentsAreNotSent) {
  signIn("mina@example.com");
  const auto quiet = file("조용한 이슈");
  const auto loved = file("인기 이슈", {{"kind", "improvement"}, {"reason", "모두에게 좋아요"}});
  show();
  press("customer.feedback.vote." + std::to_string(loved));
  // Still the list, now ordered by the new count.
  EXPECT_TRUE(tester.exists(find::byKey(keyOf("customer.feedback.row." + std::to_string(quiet)))));
  EXPECT_LT(tester.getRect(find::byKey(keyOf("customer.feedback.row." + std::to_string(loved)))).top,
            tester.getRect(find::byKey(keyOf("customer.feedback.row." + std::to_string(quiet)))).top);
  EXPECT_TRUE(tester.exists(find::text("👍 추천 취소")));
  expectGolden("customer_feedback_list");

  press("customer.feedback.row." + std::to_string(loved));
  EXPECT_TRUE(tester.exists(find::text("어떤 도움이 되나요?")));
  EXPECT_FALSE(tester.exists(find::text("재현 방법")));
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("customer.feedback.set-status"))));
  tester.enterText(find::byKey(keyOf("customer.feedback.comment")), "  \n ");
  press("customer.feedback.send-comment");
  EXPECT_EQ(comments(loved), 0);
  tester.enterText(find::byKey(keyOf("customer.feedback.comment")), " 저도 필요해요 ");
  press("customer.feedback.send-comment");
  EXPECT_EQ(comments(loved), 1);
  EXPECT_TRUE(tester.exists(find::text("저도 필요해요")));
  EXPECT_EQ(tester.widget<kit::TextField>(find::byKey(keyOf("customer.feedback.comment"))).props.controller->text(), "");
}

TEST_F(Board, AdministratorsSetTheStatusAndOversizedPicturesAreNotDecoded) {
  signIn("admin@example.com", true);
  const auto id = file("큰 그림", {{"steps", "1. 열기"}, {"screenshot", encodeCustomerBase64(pngHeader(10000, 10000))}});
  show();
  press("customer.feedback.row." + std::to_string(id));
  EXPECT_TRUE(tester.exists(find::text("이미지를 표시할 수 없습니다.")));
  EXPECT_FALSE(tester.exists(find::byKey(keyOf("customer.feedback.screenshot"))));
  EXPECT_TRUE(tester.exists(find::text("재현 방법")));
  ASSERT_TRUE(tester.exists(find::byKey(keyOf("customer.feedback.set-status"))));
  expectGolden("customer_feedback_detail_admin");
  tester.widget<kit::Select<std::string>>(find::byKey(keyOf("customer.feedback.set-status"))).props.onChanged("planned");
  settle();
  EXPECT_EQ(tester.widget<kit::Select<std::string>>(find::byKey(keyOf("customer.feedback.set-status"))).props.value,
            std::optional<std::string>("planned"));
}

TEST_F(Board, AFailedLoadKeepsWhatWasShownAndTheCreatedIssueOpens) {
  signIn("mina@example.com");
  file("남는 이슈");
  show();
  press("customer.feedback.bug");
  EXPECT_EQ(formKinds, std::vector<std::string>{"bug"});
  formAnswer = file("새 이슈");
  press("customer.feedback.improvement");
  EXPECT_TRUE(tester.exists(find::text("#2  새 이슈")));
  press("customer.feedback.back");

  cloud->close();
  run(cloud->drained());
  press("customer.feedback.home");
  EXPECT_TRUE(tester.exists(find::text("불러오지 못했습니다. 다시 시도해 주세요.")));
  EXPECT_TRUE(tester.exists(find::text("#1  남는 이슈")));
  EXPECT_FALSE(tester.exists(find::text("아직 이슈가 없습니다. 첫 의견을 남겨 주세요.")));
  press("customer.feedback.vote.1");
  EXPECT_TRUE(tester.exists(find::text("저장하지 못했습니다. 연결과 권한을 확인하고 다시 시도해 주세요.")));
}

}  // namespace customer_feedback_test
}  // namespace tarvik
