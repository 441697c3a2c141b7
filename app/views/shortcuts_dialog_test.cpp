#include "app/views/shortcuts_dialog.hpp"

#include "app/design/components/display/kbd.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/overlay/dialog.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "app/views/tarvik_command.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarvik::views::shortcuts_dialog_test {

using namespace std::chrono_literals;
using engine::find::byKey;
using engine::find::text;
using K = engine::LogicalKeyboardKey;

std::string controlWith(const std::string& key) {
  return TarvikKeyStroke({TarvikModifier::control}, key).labelFor(TarvikKeyPlatform::linux);
}

/// "전체" as the workbench builds it here, and a second group with an entry that the
/// current workspace cannot use.
std::vector<TarvikShortcutsDialogGroup> sampleGroups() {
  return {{.entries = {{.keyLabel = controlWith("K"), .label = "검색"},
                       {.keyLabel = controlWith(","), .label = "설정"},
                       {.keyLabel = controlWith("J"), .label = "계정 메뉴"}},
           .label = "전체"},
          {.entries = {{.keyLabel = TarvikKeyStroke({TarvikModifier::control, TarvikModifier::shift}, "B")
                                        .labelFor(TarvikKeyPlatform::linux),
                        .label = "빌드"},
                       {.enabled = false, .keyLabel = controlWith("R"), .label = "다시 실행"}},
           .label = "실행 · 터미널"}};
}

engine::Key key(const char* value) { return engine::ValueKey(std::string(value)); }

struct Harness {
  explicit Harness(engine::Size size = {900, 640}) : t(size) {}

  void show(std::vector<TarvikShortcutsDialogGroup> groups, const kit::ThemeData& theme = TarvikTheme::dark()) {
    t.pumpWidget(kit::KuvoApp({.home = TarvikShortcutsDialog({.groups = std::move(groups),
                                                              .description = "이 플랫폼에 등록된 전체 단축키를 표시해요.",
                                                              .onClose = [this] { ++closed; }}),
                               .theme = theme,
                               .darkTheme = theme,
                               .themeMode = CoreThemeMode::dark}));
    t.pumpAndSettle();
  }
  engine::Color textColor(const std::string& label) { return t.widget<engine::Text>(text(label)).props.style.color.value_or(engine::Color()); }

  engine::ReducedMotion::Scope motion{true};
  engine::WidgetTester t;
  int closed = 0;
};

TEST(ShortcutsDialog, TheCloseButtonEscapeAndAClickOutsideEachCallOnClose) {
  const std::vector<std::pair<const char*, std::function<void(engine::WidgetTester&)>>> ways = {
      {"닫기", [](engine::WidgetTester& t) { t.tap(byKey(key("tarvik.shortcuts.close"))); }},
      {"Escape", [](engine::WidgetTester& t) { t.sendKeyEvent(K::escape); }},
      {"outside", [](engine::WidgetTester& t) { t.tapAt({6, 6}); }},
  };
  for (const auto& groups : {sampleGroups(), std::vector<TarvikShortcutsDialogGroup>{}}) {
    for (const auto& [name, close] : ways) {
      Harness h;
      h.show(groups);
      ASSERT_TRUE(h.t.exists(text("단축키"))) << name;
      close(h.t);
      h.t.pumpAndSettle();
      EXPECT_EQ(h.closed, 1) << name << " with " << groups.size() << " groups";
    }
  }
}

TEST(ShortcutsDialog, WithoutGroupsOnlyTheDescriptionShows) {
  Harness h;
  h.show({});
  EXPECT_TRUE(h.t.exists(text("이 플랫폼에 등록된 전체 단축키를 표시해요.")));
  EXPECT_FALSE(h.t.exists(byKey(key("tarvik.shortcuts.groups"))));
  EXPECT_FALSE(h.t.exists(engine::find::byType<kit::Kbd>()));
}

TEST(ShortcutsDialog, ADisabledEntryKeepsItsKeyCapButIsGreyAndItsTooltipSaysWhy) {
  Harness h;
  h.show(sampleGroups());
  // The product theme's colours: near-white text, grey when unusable, grey headings.
  EXPECT_EQ(h.textColor("검색"), engine::Color(0xFFF4F5F6));
  EXPECT_EQ(h.textColor("다시 실행"), engine::Color(0xFF90959B));
  EXPECT_EQ(h.textColor("전체").value, 0xFF90959Bu);
  EXPECT_EQ(h.textColor("이 플랫폼에 등록된 전체 단축키를 표시해요.").value, 0xFFB1B5BAu);

  std::vector<std::pair<std::vector<std::string>, std::string>> caps;
  for (engine::Element* e : h.t.findAll(engine::find::byType<kit::Tooltip>())) {
    const auto& tip = static_cast<const kit::Tooltip&>(e->widget());
    const auto* kbd = dynamic_cast<const kit::Kbd*>(tip.props.child.get());
    ASSERT_NE(kbd, nullptr);
    caps.push_back({kbd->props.keys, tip.props.message});
  }
  const std::vector<std::pair<std::vector<std::string>, std::string>> want = {
      {{"Ctrl+K"}, "Ctrl+K"},
      {{"Ctrl+,"}, "Ctrl+,"},
      {{"Ctrl+J"}, "Ctrl+J"},
      {{"Ctrl+Shift+B"}, "Ctrl+Shift+B"},
      {{"Ctrl+R"}, "현재 작업 공간에서 사용할 수 없어요"},
  };
  EXPECT_EQ(caps, want);

  // The tooltip above the disabled cap, after the pointer rests there.
  h.t.hover(h.t.getCenter(text("Ctrl+R")));
  h.t.pump(200ms);
  h.t.pumpAndSettle();
  ASSERT_TRUE(h.t.exists(text("현재 작업 공간에서 사용할 수 없어요")));
  EXPECT_LT(h.t.getRect(text("현재 작업 공간에서 사용할 수 없어요")).bottom, h.t.getRect(text("Ctrl+R")).top);
}

TEST(ShortcutsDialog, ThePanelIsAtMost760PxWide) {
  for (const double window : {1280.0, 2000.0}) {
    Harness h({window, 640});
    h.show(sampleGroups());
    EXPECT_EQ(h.t.getSize(engine::find::byType<kit::DialogContent>()).width, 760) << window;
  }
}

TEST(ShortcutsDialog, GroupsStandSideBySideFrom600PxAndStackBelow) {
  // The panel's padding and the screen's inset come from the theme: find the window widths
  // that leave the groups 600 and 599 px (the panel is narrower than its 760 px there).
  constexpr double kProbeWidth = 700;
  Harness probe({kProbeWidth, 640});
  probe.show(sampleGroups());
  const double spare = kProbeWidth - probe.t.getSize(byKey(key("tarvik.shortcuts.groups"))).width;
  for (const double groupsWidth : {600.0, 599.0}) {
    Harness h({groupsWidth + spare, 640});
    h.show(sampleGroups());
    ASSERT_EQ(h.t.getSize(byKey(key("tarvik.shortcuts.groups"))).width, groupsWidth);
    const engine::Rect first = h.t.getRect(text("전체"));
    const engine::Rect second = h.t.getRect(text("실행 · 터미널"));
    if (groupsWidth >= 600) {
      EXPECT_EQ(first.top, second.top) << "side by side, aligned to the top";
      EXPECT_EQ(second.left - first.left, (600 - 24) / 2 + 24) << "equal widths, 24 px apart";
    } else {
      EXPECT_EQ(first.left, second.left) << "stacked";
      EXPECT_GT(second.top, h.t.getRect(text("계정 메뉴")).bottom + 24);
    }
  }
}

}  // namespace tarvik::views::shortcuts_dialog_test
