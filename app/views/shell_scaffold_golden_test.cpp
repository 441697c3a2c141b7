#include "app/views/shell_scaffold.hpp"
#include "app/views/status_bar.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/menu/menubar.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvik::views {
namespace shell_scaffold_golden_test {

using P = TarvikPaneId;

struct ShellTheme {
  std::string name;
  kit::ThemeData theme;
};

std::vector<ShellTheme> shellThemes() {
  return {{"light", kit::ThemeData::fromCore(CoreThemePresets::light())}, {"dark", TarvikTheme::dark()}};
}

engine::WidgetRef shellApp(const kit::ThemeData& theme, bool dark, engine::WidgetRef home) {
  return kit::KuvoApp({.home = engine::ColoredBox({.color = kit::CoreColorToToolkit::toValue(theme.colorScheme().surface()),
                                                   .child = std::move(home)}),
                       .theme = theme,
                       .darkTheme = theme,
                       .themeMode = dark ? CoreThemeMode::dark : CoreThemeMode::light});
}

/// A pane body: its name on a tint of the theme, so the splits show.
engine::WidgetRef placeholder(const kit::ThemeData& theme, P pane) {
  const auto scheme = theme.colorScheme();
  const CoreColorToken fill = pane == P::editorStack ? CoreColorToken::surface
                              : pane == P::terminal  ? CoreColorToken::surfaceContainerLowest
                                                     : CoreColorToken::surfaceContainerLow;
  return engine::ColoredBox(
      {.color = kit::CoreColorToToolkit::toValue(scheme.resolve(CoreColor(fill))),
       .child = engine::Center({.child = engine::Text(
                                    {.text = std::string(platform::enumValueName(pane)),
                                     .style = engine::TextStyle{.color = kit::CoreColorToToolkit::toValue(
                                                                    scheme.resolve(CoreColor(CoreColorToken::onSurfaceVariant))),
                                                                .fontSize = 13}})})});
}

engine::WidgetRef scaffold(const kit::ThemeData& theme, TarvikShellLayout layout) {
  const auto scheme = theme.colorScheme();
  const auto entry = [](const char* label) { return CoreMenubarEntry{.label = label, .onSelected = std::make_shared<const std::function<void()>>([] {})}; };
  return TarvikShellScaffold(
      {.key = engine::ValueKey(std::string("tarvik.shell.workbench")),
       .layout = std::move(layout),
       .paneBuilder = [&theme](engine::BuildContext&, P pane) { return placeholder(theme, pane); },
       .statusBar = TarvikStatusBar({.leading = "flutter_demo",
                                     .cells = {engine::Text("Dart 분석 서버 · 준비됨"), engine::Text("저장됨")}}),
       .menubar = kit::Menubar({.menus = {CoreMenubarMenu{.title = "파일", .entries = {entry("열기")}},
                                          CoreMenubarMenu{.title = "편집", .entries = {entry("실행 취소")}},
                                          CoreMenubarMenu{.title = "보기", .entries = {entry("터미널")}}}}),
       .onResize = [](const std::vector<P>&, const std::vector<double>&) {},
       .sidebar = engine::Container(
           {.width = 44,
            .decoration = engine::BoxDecoration{
                .color = kit::CoreColorToToolkit::toValue(scheme.resolve(CoreColor(CoreColorToken::surfaceContainer))),
                .border = engine::Border{.right = {kit::CoreColorToToolkit::toValue(
                                                       scheme.resolve(CoreColor(CoreColorToken::outlineVariant))),
                                                   1}}}})});
}

TEST(TarvikShellScaffoldGolden, FivePanesAndTheTerminalHidden) {
  engine::ReducedMotion::Scope motion(true);
  const std::vector<std::pair<std::string, TarvikShellLayout>> layouts = {
      {"five_panes", TarvikShellLayout()}, {"terminal_hidden", TarvikShellLayout().withHidden(P::terminal)}};
  for (const auto& [themeName, theme] : shellThemes()) {
    for (const auto& [layoutName, layout] : layouts) {
      SCOPED_TRACE(themeName + " " + layoutName);
      engine::WidgetTester t({900, 520});
      t.pumpWidget(shellApp(theme, themeName == "dark", scaffold(theme, layout)));
      t.pumpAndSettle();
      const auto result = t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/shell_scaffold_" + layoutName + "_" +
                                          themeName + ".png");
      EXPECT_TRUE(result.matches) << result.message;
    }
  }
}

TEST(TarvikStatusBarGolden, NarrowWindow) {
  engine::ReducedMotion::Scope motion(true);
  for (const auto& [themeName, theme] : shellThemes()) {
    SCOPED_TRACE(themeName);
    engine::WidgetTester t({380, 60});
    t.pumpWidget(shellApp(
        theme, themeName == "dark",
        engine::Align({.alignment = engine::Alignment::bottomLeft(),
                       .child = TarvikStatusBar({.leading = "아주-긴-이름의-워크스페이스-폴더-flutter_application_demo",
                                                 .counts = {.running = 2, .awaitingApproval = 1, .errors = 12},
                                                 .lockCount = 3,
                                                 .cells = {engine::Text("Dart 분석 서버 · 준비됨"),
                                                           engine::Text("모두 저장됨")}})})));
    t.pumpAndSettle();
    const auto result =
        t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/status_bar_narrow_" + themeName + ".png");
    EXPECT_TRUE(result.matches) << result.message;
  }
}

}  // namespace shell_scaffold_golden_test
}  // namespace tarvik::views
