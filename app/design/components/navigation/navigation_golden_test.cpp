#include "app/design/components/navigation/app_bar.hpp"
#include "app/design/components/navigation/navigation_bar.hpp"
#include "app/design/components/navigation/sidebar_item.hpp"
#include "app/design/components/navigation/tabs.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/page/route_page_route.hpp"
#include "app/design/components/theme/kit_fonts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/headless/widget_tester.hpp"
#include "engine/overlays/navigator.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvik::kit {
namespace navigation_golden_test {

using engine::BuildContext;
using engine::WidgetRef;
using namespace std::chrono_literals;
using Style = CoreSurfaceStyleId;

WidgetRef icon(const char* name) { return Icon({.name = {"lucide", name}}); }

std::vector<NavigationBar::Entry> entries(std::vector<std::pair<const char*, const char*>> list) {
  std::vector<NavigationBar::Entry> out;
  for (const auto& [label, glyph] : list) out.push_back({.label = label, .icon = icon(glyph)});
  return out;
}

std::vector<NavigationBar::Entry> four() {
  return entries({{"홈 Home", "house"}, {"검색", "search"}, {"알림", "bell"}, {"설정", "settings"}});
}

std::vector<NavigationBar::Entry> six() {
  std::vector<NavigationBar::Entry> out = four();
  for (auto& e : entries({{"보관함 Archive", "inbox"}, {"즐겨찾기", "star"}})) out.push_back(e);
  return out;
}

/// Stripes and text behind the page, so glass shows its blur and sheen.
WidgetRef busy(WidgetRef child) {
  engine::WidgetList stripes;
  const std::uint32_t colors[] = {0xFFE53935, 0xFFFDD835, 0xFF43A047, 0xFF1E88E5, 0xFF8E24AA, 0xFFFB8C00};
  for (int i = 0; i < 12; ++i) {
    stripes.push_back(engine::Expanded({.child = engine::ColoredBox({.color = engine::Color(colors[i % 6])})}));
  }
  return engine::Stack({.children = {
                            engine::Positioned::fill(engine::Row(
                                {.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = stripes})),
                            engine::Positioned::fill(child),
                        }});
}

/// `child` on the theme's surface, padded.
WidgetRef onSurface(WidgetRef child) {
  return engine::Builder({.builder = [child](BuildContext& context) -> WidgetRef {
    return engine::ColoredBox(
        {.color = CoreColorToToolkit::toValue(Theme::of(context).colorScheme().surface()),
         .child = engine::Align({.alignment = engine::Alignment::topLeft(),
                                 .child = engine::Padding({.padding = engine::EdgeInsets::all(16), .child = child})})});
  }});
}

WidgetRef app(WidgetRef home, Style style, bool dark) {
  return KuvoApp({.home = std::move(home),
                  .title = "Tarvik IDE",
                  .theme = ThemeData::fromCore(CoreThemePresets::light()),
                  .darkTheme = ThemeData::fromCore(CoreThemePresets::dark()),
                  .themeMode = dark ? CoreThemeMode::dark : CoreThemeMode::light,
                  .surfaceStyle = style});
}

/// Renders `page` in light and dark, lets `act` drive it, and compares each to its golden.
void expectGolden(const std::string& name, const std::function<WidgetRef()>& page, Style style, engine::Size size,
                  const std::function<void(engine::WidgetTester&)>& act = {}) {
  ensureKitFontsRegistered();
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    engine::WidgetTester t(size);
    t.pumpWidget(app(page(), style, dark));
    t.pumpAndSettle();
    if (act) act(t);
    const auto result =
        t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/" + name + (dark ? "_dark" : "_light") + ".png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

WidgetRef labelled(const std::string& caption, WidgetRef child) {
  return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                         .spacing = 4,
                         .children = {engine::Text({.text = caption, .style = {.fontSize = 11}}), child}});
}

// A flat bar with its selection, the same bar scrolling in a narrow box, and a bar with a
// section label, a divider and a gap among its items.
TEST(NavigationGoldens, FlatBars) {
  expectGolden(
      "navigation_bars_flat",
      [] {
        std::vector<NavigationBar::Entry> mixed = four();
        mixed.insert(mixed.begin() + 2, {.kind = CoreNavigationItemKind::divider});
        mixed.insert(mixed.begin(), {.label = "작업", .kind = CoreNavigationItemKind::section});
        mixed.push_back({.kind = CoreNavigationItemKind::gap});
        return onSurface(engine::SizedBox(
            {.width = 448,
             .child = engine::Column({.spacing = 16,
                                      .children = {
                                          labelled("bar", NavigationBar({.items = four(), .selectedIndex = 1})),
                                          labelled("scrolling",
                                                   engine::Align({.alignment = engine::Alignment::centerLeft(),
                                                                  .child = engine::SizedBox({.width = 260,
                                                                     .child = NavigationBar({.items = six(),
                                                                                             .selectedIndex = 0,
                                                                                             .alignment = CoreNavigationAlignment::start})})})),
                                          labelled("section, divider and gap",
                                                   NavigationBar({.items = mixed, .selectedIndex = 2})),
                                      }})}));
      },
      Style::defaultStyle, {480, 420});
}

// Glass bars over a busy background: at rest, compact (scaled down, labels folded) and
// with the lens held halfway between the first and the third item.
TEST(NavigationGoldens, GlassBars) {
  expectGolden(
      "navigation_bars_glass",
      [] {
        return busy(engine::Padding(
            {.padding = engine::EdgeInsets::all(16),
             .child = engine::Column({.spacing = 12,
                                      .children = {
                                          NavigationBar({.items = four(), .selectedIndex = 0}),
                                          NavigationBar({.items = four(), .selectedIndex = 1,
                                                         .compact = CoreNavigationCompact::always}),
                                          NavigationBar({.key = engine::ValueKey("dragged"), .items = four(),
                                                         .selectedIndex = 0}),
                                      }})}));
      },
      Style::liquidGlass, {448, 300}, [](engine::WidgetTester& t) {
        const engine::Rect bar = t.getRect(engine::find::byKey(engine::ValueKey("dragged")));
        const double y = bar.center().dy;
        const double first = bar.left + 8 + 4 + 52;  // margin, padding, half an item of 104
        auto gesture = t.startGesture({first, y});
        for (int step = 1; step <= 6; ++step) {
          gesture.moveTo({first + 26.0 * step, y});
          t.pump(16ms);
        }
        t.pump(16ms);
      });
}

TEST(NavigationGoldens, SidebarItemsAndSection) {
  expectGolden(
      "sidebar_items",
      [] {
        const auto count = [](const char* n) { return engine::Text({.text = n, .style = {.fontSize = 12}}); };
        return onSurface(engine::SizedBox(
            {.width = 240,
             .child = engine::Column(
                 {.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                  .spacing = 2,
                  .children = {
                      SidebarSection({.label = engine::Text("작업 공간 Workspace")}),
                      SidebarItem({.label = engine::Text("받은 편지함 Inbox"), .leading = icon("inbox"),
                                   .trailing = count("12"), .selected = true, .onPressed = [] {}}),
                      SidebarItem({.key = engine::ValueKey("hovered"), .label = engine::Text("프로젝트 Projects"),
                                   .leading = icon("folder"), .onPressed = [] {}}),
                      SidebarItem({.label = engine::Text("아주 긴 이름을 가진 항목은 한 줄로 잘립니다 long label"),
                                   .leading = icon("file"), .trailing = icon("ellipsis"), .onPressed = [] {}}),
                      SidebarItem({.label = engine::Text("보관됨 Archived (disabled)"), .leading = icon("lock"),
                                   .selected = true}),
                      SidebarSection({.label = engine::Text("하위 항목 Nested")}),
                      SidebarItem({.label = engine::Text("설계 Design"), .level = CoreSidebarItemLevel::nested,
                                   .selected = true, .onPressed = [] {}}),
                      SidebarItem({.label = engine::Text("회의록 Notes"), .level = CoreSidebarItemLevel::nested,
                                   .onPressed = [] {}}),
                  }})}));
      },
      Style::defaultStyle, {280, 380}, [](engine::WidgetTester& t) {
        t.hover(t.getCenter(engine::find::byKey(engine::ValueKey("hovered"))));
        t.pumpAndSettle();
      });
}

TEST(NavigationGoldens, Tabs) {
  expectGolden(
      "tabs",
      [] {
        const std::vector<CoreTabItem<WidgetRef>> items{{.label = "터미널 Terminal"}, {.label = "문제 Problems"},
                                                        {.label = "로그 Log"}};
        return onSurface(engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::start,
                                         .spacing = 16,
                                         .children = {
                                             Tabs({.items = items, .selectedIndex = 1}),
                                             Tabs({.items = items, .selectedIndex = 0, .size = CoreTabsSize::sm}),
                                             Tabs({.key = engine::ValueKey("lg"), .items = items, .selectedIndex = 2,
                                                   .size = CoreTabsSize::lg}),
                                             Tabs({.items = items, .selectedIndex = -1}),
                                         }}));
      },
      Style::defaultStyle, {420, 260}, [](engine::WidgetTester& t) {
        // The first tab of the large strip hovered.
        const engine::Rect lg = t.getRect(engine::find::byKey(engine::ValueKey("lg")));
        t.hover({lg.left + 30, lg.center().dy});
        t.pumpAndSettle();
      });
}

WidgetRef actionButton(const char* glyph) {
  return Button({.child = icon(glyph), .onPressed = [] {}, .variant = CoreButtonVariant::ghost,
                 .shape = CoreButtonShape::square});
}

WidgetRef bars() {
  return engine::Column({.spacing = 12,
                         .children = {
                             AppBar({.title = engine::Text("문서 Documents"),
                                     .leadingActions = {actionButton("arrow-left")},
                                     .trailingActions = {actionButton("search"), actionButton("share"),
                                                         actionButton("ellipsis")}}),
                             AppBar({.title = engine::Text("밀집 Dense"),
                                     .trailingActions = {actionButton("plus")},
                                     .variant = CoreAppBarVariant::dense}),
                             AppBar({.title = engine::Text("제목만 Title only")}),
                         }});
}

TEST(NavigationGoldens, FlatAppBars) {
  expectGolden(
      "app_bars_flat", [] { return onSurface(engine::SizedBox({.width = 448, .child = bars()})); },
      Style::defaultStyle, {480, 260});
}

// Glass bars with their actions in capsules; a second page is pushed and caught halfway
// through its entrance, its title still faded and blurred.
TEST(NavigationGoldens, GlassAppBarsAndTitleTransition) {
  expectGolden(
      "app_bars_glass",
      [] {
        return engine::Builder({.builder = [](BuildContext& context) -> WidgetRef {
          return busy(engine::Padding(
              {.padding = engine::EdgeInsets::all(16),
               .child = engine::Column(
                   {.spacing = 12,
                    .children = {bars(), Button({.key = engine::ValueKey("push"),
                                                 .child = engine::Text("다음 Next"),
                                                 .onPressed =
                                                     [&context] {
                                                       engine::Navigator::of(context).push(
                                                           std::make_shared<RoutePageRoute>([](BuildContext&) -> WidgetRef {
                                                             return busy(engine::Align(
                                                                 {.alignment = engine::Alignment::topCenter(),
                                                                  .child = AppBar({.title = engine::Text("새 페이지 New page"),
                                                                                   .trailingActions = {actionButton("x")}})}));
                                                           }));
                                                     }})}})}));
        }});
      },
      Style::liquidGlass, {480, 380}, [](engine::WidgetTester& t) {
        t.tap(engine::find::byKey(engine::ValueKey("push")));
        t.pump();
        for (int frame = 0; frame < 12; ++frame) t.pump(16ms);
      });
}

}  // namespace navigation_golden_test
}  // namespace tarvik::kit
