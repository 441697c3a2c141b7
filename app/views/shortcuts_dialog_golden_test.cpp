#include "app/views/shortcuts_dialog.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"
#include "app/views/tarvik_command.hpp"
#include "app/views/tarvik_theme.hpp"
#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tarvik::views::shortcuts_golden_test {

std::string linuxLabel(std::set<TarvikModifier> modifiers, const std::string& key) {
  return TarvikKeyStroke(std::move(modifiers), key).labelFor(TarvikKeyPlatform::linux);
}

std::vector<TarvikShortcutsDialogGroup> groups() {
  using M = TarvikModifier;
  return {{.entries = {{.keyLabel = linuxLabel({M::control}, "K"), .label = "검색"},
                       {.keyLabel = linuxLabel({M::control}, ","), .label = "설정"},
                       {.keyLabel = linuxLabel({M::control}, "J"), .label = "계정 메뉴"}},
           .label = "전체"},
          {.entries = {{.keyLabel = linuxLabel({M::control, M::shift}, "B"), .label = "빌드"},
                       {.enabled = false, .keyLabel = linuxLabel({M::control}, "R"), .label = "다시 실행"},
                       {.keyLabel = linuxLabel({M::control}, "`"), .label = "터미널 열기"}},
           .label = "실행 · 터미널"}};
}

/// The dialog over a page of the theme's surface.
engine::WidgetRef app(const kit::ThemeData& theme) {
  engine::WidgetRef page = engine::ColoredBox(
      {.color = kit::CoreColorToToolkit::toValue(theme.colorScheme().surface()),
       .child = TarvikShortcutsDialog(
           {.groups = groups(), .description = "이 플랫폼에 등록된 전체 단축키를 표시해요.", .onClose = [] {}})});
  return kit::KuvoApp({.home = std::move(page),
                       .theme = theme,
                       .darkTheme = theme,
                       .themeMode = CoreThemeMode::light});
}

double groupsWidth(engine::WidgetTester& t) {
  return t.getSize(engine::find::byKey(engine::ValueKey(std::string("tarvik.shortcuts.groups")))).width;
}

TEST(ShortcutsDialogGolden, AtTheWidthWhereGroupsStopStandingSideBySide) {
  engine::ReducedMotion::Scope motion(true);
  const kit::ThemeData light = kit::ThemeData::fromCore(CoreThemePresets::light());
  const std::vector<std::pair<std::string, const kit::ThemeData*>> themes = {{"dark", &TarvikTheme::dark()},
                                                                             {"light", &light}};
  for (const auto& [themeName, theme] : themes) {
    // The window width that leaves the groups `width`: the panel grows with the window
    // below its 760 px.
    constexpr double kProbe = 700;
    engine::WidgetTester probe({kProbe, 560});
    probe.pumpWidget(app(*theme));
    probe.pumpAndSettle();
    const double spare = kProbe - groupsWidth(probe);
    for (const int width : {599, 600}) {
      SCOPED_TRACE(themeName + " " + std::to_string(width));
      engine::WidgetTester t({width + spare, 560});
      t.pumpWidget(app(*theme));
      t.pumpAndSettle();
      ASSERT_EQ(groupsWidth(t), width);
      const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/shortcuts_dialog_" +
                                          std::to_string(width) + "_" + themeName + ".png");
      EXPECT_TRUE(result.matches) << result.message;
    }
  }
}

}  // namespace tarvik::views::shortcuts_golden_test
