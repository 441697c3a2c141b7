#include "app/views/status_bar.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "app/views/tarvik_theme.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/scrolling/scroll_position.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tarvik::views {
namespace status_bar_test {

engine::Key cellKey(int i) { return engine::ValueKey("cell" + std::to_string(i)); }

engine::WidgetRef statusBarPage(TarvikStatusBar::Props props) {
  return kit::KuvoApp({.home = engine::Align({.alignment = engine::Alignment::bottomLeft(),
                                              .child = TarvikStatusBar(std::move(props))}),
                       .theme = TarvikTheme::dark(),
                       .darkTheme = TarvikTheme::dark(),
                       .themeMode = CoreThemeMode::dark});
}

TarvikStatusBar::Props busyBar() {
  return {.leading = "아주-긴-이름의-워크스페이스-폴더-flutter_application_demo",
          .counts = {.running = 2, .awaitingApproval = 1, .errors = 12},
          .lockCount = 3,
          .cells = {engine::Text({.key = cellKey(0), .text = "Dart 분석 서버 · 준비됨"}),
                    engine::Text({.key = cellKey(1), .text = "알림 없음"}),
                    engine::Text({.key = cellKey(2), .text = "모두 저장됨"})}};
}

TEST(TarvikStatusBar, Texts) {
  EXPECT_EQ(TarvikStatusBar::countsText({}), "실행 중 0 · 승인 대기 0 · 오류 0");
  EXPECT_EQ(TarvikStatusBar::countsText({.running = 1, .awaitingApproval = 22, .errors = 333}),
            "실행 중 1 · 승인 대기 22 · 오류 333");
  EXPECT_EQ(TarvikStatusBar::details("tarvik", 0), "tarvik · 잠금 0 · 되돌림 보존: 정책 미확정");
  EXPECT_EQ(TarvikStatusBar::details("", 7), " · 잠금 7 · 되돌림 보존: 정책 미확정");
}

TEST(TarvikStatusBar, AWideWindowPutsTheCellsAtTheEnd) {
  engine::WidgetTester t({1200, 200});
  t.pumpWidget(statusBarPage(busyBar()));
  t.pumpAndSettle();
  const engine::Rect bar = t.getRect(engine::find::byKey(engine::ValueKey(std::string("tarvik.status.bar"))));
  EXPECT_EQ(bar.height(), 28);
  EXPECT_EQ(bar.width(), 1200);
  EXPECT_NEAR(t.getRect(engine::find::byKey(cellKey(2))).right, 1200 - 14, 0.5);
  const engine::Rect first = t.getRect(engine::find::byKey(cellKey(0)));
  const engine::Rect second = t.getRect(engine::find::byKey(cellKey(1)));
  EXPECT_NEAR(second.left - first.right, 16, 0.5);
  EXPECT_EQ(t.getRect(engine::find::byType<engine::Scrollable>()).width(), 1200 - 28);
  EXPECT_EQ(t.state<engine::ScrollableState>(engine::find::byType<engine::Scrollable>()).position().maxScrollExtent(), 0);
}

TEST(TarvikStatusBar, ANarrowWindowScrollsInsteadOfClippingAndTheNameStaysWithin180) {
  engine::WidgetTester t({420, 200});
  t.pumpWidget(statusBarPage(busyBar()));
  t.pumpAndSettle();
  const auto details = engine::find::byKey(engine::ValueKey(std::string("tarvik.status.details")));
  EXPECT_LE(t.getSize(details).width, TarvikStatusBar::kLeadingMaxWidth);
  const auto counts = engine::find::byKey(engine::ValueKey(std::string("tarvik.status.counts")));
  EXPECT_NEAR(t.getRect(counts).left - t.getRect(details).right, 16, 0.5);

  // The last cell lies past the window, whole, and scrolls into view.
  const engine::Rect last = t.getRect(engine::find::byKey(cellKey(2)));
  EXPECT_GT(last.right, 420);
  auto& position = t.state<engine::ScrollableState>(engine::find::byType<engine::Scrollable>()).position();
  EXPECT_NEAR(position.maxScrollExtent(), last.right + 14 - 420, 0.5);
  position.jumpTo(position.maxScrollExtent());
  t.pump();
  EXPECT_NEAR(t.getRect(engine::find::byKey(cellKey(2))).right, 420 - 14, 0.5);
}

}  // namespace status_bar_test
}  // namespace tarvik::views
