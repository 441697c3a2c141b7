#include "app/views/tarvik_kanban_card.hpp"

#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_look_test_support.hpp"
#include "engine/widgets/container.hpp"

#include "app/design/components/display/loading.hpp"
#include "app/design/components/kuvo_app.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

namespace tarvik::views {
namespace kanban_card_test {

engine::WidgetRef agentLabel() {
  return engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                      .spacing = 4,
                      .children = {engine::Container({.width = 13,
                                                      .height = 13,
                                                      .decoration = engine::BoxDecoration{
                                                          .color = engine::Color(0xFF3182F6),
                                                          .borderRadius = engine::BorderRadius::circular(3)}}),
                                   engine::Text({.text = "Claude Code",
                                                 .style = {.color = engine::Color(0xFF90959B), .fontSize = 12}})}});
}

// Waiting with an agent name, running with the agent's own label and a last message, and
// finished with neither.
TEST(TarvikKanbanCardLook, WaitingRunningAndDone) {
  registerTarvikIcons();
  for (const double scale : look_test::kTextScales) {
    SCOPED_TRACE(look_test::scaleSuffix(scale));
    engine::WidgetTester t({920, 300});
    t.pumpWidget(look_test::lookPage(
        engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                     .spacing = 12,
                     .children = {TarvikKanbanCard({.title = "로그인 화면 만들기",
                                                    .project = "쇼핑몰 앱",
                                                    .status = "대기 중",
                                                    .agentName = "Codex"}),
                                  TarvikKanbanCard({.title = "결제 API를 새 서버 규격에 맞춰 연결하고 실패한 결제의 재시도 흐름 정리",
                                                    .project = "shop-backend",
                                                    .status = "작업 중 · 12분",
                                                    .agentLabel = agentLabel(),
                                                    .detail = "테스트 3개를 고치는 중이에요",
                                                    .running = true}),
                                  TarvikKanbanCard({.title = "Refactor router", .project = "web", .status = "완료"})}}),
        scale, {920, 300}));
    t.pump(std::chrono::milliseconds(300));
    look_test::expectLookGolden(t, "kanban_card", scale);
  }
}

TEST(TarvikKanbanCard, TagsProgressAndLabel) {
  const TarvikKanbanCard plain({.title = "작업", .project = "앱", .status = "완료"});
  EXPECT_EQ(plain.accessibleLabel(), "작업 · 앱 · 완료");
  const TarvikKanbanCard full({.title = "작업", .project = "앱", .status = "진행", .agentName = "Codex", .detail = "곧 끝나요"});
  EXPECT_EQ(full.accessibleLabel(), "작업 · 앱 · Codex · 진행 · 곧 끝나요");

  registerTarvikIcons();
  for (bool running : {false, true}) {
    engine::WidgetTester t({400, 300});
    t.pumpWidget(look_test::lookPage(
        TarvikKanbanCard({.title = "작업", .project = "앱", .status = "진행", .agentName = "Codex",
                          .agentLabel = engine::Text({.text = "라벨"}), .running = running}),
        1.0, {400, 300}));
    t.pump(std::chrono::milliseconds(16));
    EXPECT_TRUE(t.exists(engine::find::text("라벨")));
    EXPECT_FALSE(t.exists(engine::find::text("Codex"))) << "the label view wins over the name";
    EXPECT_EQ(t.exists(engine::find::byType<kit::Progress>()), running);
  }
}

TEST(TarvikKanbanCard, CardAndMenuButtonsCallBack) {
  registerTarvikIcons();
  int opened = 0;
  int menus = 0;
  const engine::Key cardKey = engine::ValueKey(std::string("tarvik.task.card"));
  const engine::Key menuKey = engine::ValueKey(std::string("tarvik.task.menu"));
  engine::WidgetTester t({400, 300});
  // The menu button's tooltip needs the app's overlay.
  t.pumpWidget(kit::KuvoApp({.home = look_test::lookPage(TarvikKanbanCard({.title = "작업",
                                                                          .project = "앱",
                                                                          .status = "완료",
                                                                          .onOpen = [&] { ++opened; },
                                                                          .onMenu = [&] { ++menus; },
                                                                          .cardKey = cardKey,
                                                                          .menuKey = menuKey}),
                                                         1.0, {400, 300}),
                             .theme = TarvikTheme::dark(),
                             .darkTheme = TarvikTheme::dark(),
                             .themeMode = CoreThemeMode::dark}));
  t.pumpAndSettle();
  t.tap(engine::find::byKey(menuKey));
  t.pumpAndSettle();
  t.tap(engine::find::byKey(cardKey));
  t.pumpAndSettle();
  EXPECT_EQ(menus, 1);
  EXPECT_EQ(opened, 1);
}

}  // namespace kanban_card_test
}  // namespace tarvik::views
