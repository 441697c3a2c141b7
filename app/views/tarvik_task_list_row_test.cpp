#include "app/views/tarvik_task_list_row.hpp"

#include "app/views/tarvik_look_test_support.hpp"
#include "engine/widgets/container.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik::views {
namespace task_list_row_test {

engine::WidgetRef logo() {
  return engine::Container({.width = 18,
                            .height = 18,
                            .decoration = engine::BoxDecoration{.color = engine::Color(0xFF3182F6),
                                                                .borderRadius = engine::BorderRadius::circular(4)}});
}

// Every tone in the wide form, the second row selected.
TEST(TarvikTaskListRowLook, EveryToneWide) {
  for (const double scale : look_test::kTextScales) {
    SCOPED_TRACE(look_test::scaleSuffix(scale));
    engine::WidgetTester t({560, 500});
    engine::WidgetList rows;
    const std::pair<CoreBadgeTone, const char*> tones[] = {{CoreBadgeTone::neutral, "대기"},
                                                           {CoreBadgeTone::info, "진행 중"},
                                                           {CoreBadgeTone::success, "완료"},
                                                           {CoreBadgeTone::warning, "응답 대기"},
                                                           {CoreBadgeTone::destructive, "실패"}};
    for (std::size_t i = 0; i < std::size(tones); ++i) {
      rows.push_back(TarvikTaskListRow({.title = i == 2 ? "로그인 화면의 비밀번호 재설정 흐름을 새 API에 맞춰 다시 연결하고 오류 문구를 정리하기"
                                                        : "결제 API 연결",
                                        .status = tones[i].second,
                                        .detail = i % 2 == 0 ? std::optional<std::string>("Codex · 3분 전") : std::nullopt,
                                        .agentLogo = i == 4 ? engine::WidgetRef{} : logo(),
                                        .tone = tones[i].first,
                                        .selected = i == 1,
                                        .onOpen = [] {}}));
    }
    t.pumpWidget(look_test::lookPage(engine::SizedBox({.width = 520,
                                                       .child = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                                                                                .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                                                .children = std::move(rows)})}),
                                     scale, {560, 500}));
    t.pumpAndSettle();
    look_test::expectLookGolden(t, "task_list_row_tones", scale);
  }
}

// 500 pixels at text scale 1.5 is below 360 x 1.5: the badge and button wrap above the title.
TEST(TarvikTaskListRowLook, NarrowAtTextScaleOneAndAHalf) {
  engine::WidgetTester t({540, 240});
  t.pumpWidget(look_test::lookPage(
      engine::SizedBox({.width = 500,
                        .child = TarvikTaskListRow({.title = "로그인 화면의 비밀번호 재설정 흐름을 새 API에 맞춰 다시 연결하기",
                                                    .status = "응답 대기",
                                                    .detail = "Claude · 12분 전",
                                                    .agentLogo = logo(),
                                                    .tone = CoreBadgeTone::warning,
                                                    .onOpen = [] {}})}),
      1.5, {540, 240}));
  t.pumpAndSettle();
  const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/task_list_row_narrow_x1.5.png");
  EXPECT_TRUE(result.matches) << result.message;
}

TEST(TarvikTaskListRow, TitleAndOpenButtonBothOpenTheTask) {
  engine::WidgetTester t({560, 120});
  int opened = 0;
  const engine::Key openKey = engine::ValueKey(std::string("tarvik.task.open"));
  t.pumpWidget(look_test::lookPage(TarvikTaskListRow({.title = "결제 API 연결",
                                                      .status = "대기",
                                                      .onOpen = [&] { ++opened; },
                                                      .openKey = openKey}),
                                   1.0, {560, 120}));
  t.pumpAndSettle();
  t.tap(engine::find::byKey(openKey));
  t.tap(engine::find::text("결제 API 연결"));
  t.pumpAndSettle();
  EXPECT_EQ(opened, 2);
}

}  // namespace task_list_row_test
}  // namespace tarvik::views
