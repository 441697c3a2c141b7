#include "app/shell/workbench_view.hpp"

#include "app/editor/editor_stack_page.hpp"
#include "app/settings/views/settings_page.hpp"
#include "app/settings/views/settings_section.hpp"
#include "app/shell/shell_commands.hpp"
#include "app/views/tarvik_fonts.hpp"
#include "app/views/tarvik_icons.hpp"
#include "app/views/tarvik_theme.hpp"

#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/menu/menubar.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include "engine/animation/reduced_motion.hpp"
#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {
namespace workbench_view_test {

using views::TarvikPaneId;

struct WorkbenchTheme {
  std::string name;
  kit::ThemeData theme;
};

std::vector<WorkbenchTheme> workbenchThemes() {
  return {{"light", kit::ThemeData::fromCore(CoreThemePresets::light())}, {"dark", views::TarvikTheme::dark()}};
}

engine::Color tint(const kit::ThemeData& theme, CoreColorToken token) {
  return kit::CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(token)));
}

/// A region whose own view is drawn elsewhere: its name on a tint of the theme, so the
/// picture shows where it sits and how large it is.
engine::WidgetRef standIn(const kit::ThemeData& theme, const std::string& key, const std::string& label,
                          CoreColorToken fill) {
  return engine::ColoredBox(
      {.key = engine::ValueKey(key),
       .color = tint(theme, fill),
       .child = engine::Center({.child = engine::Text({.text = label,
                                                       .style = engine::TextStyle{.color = tint(
                                                                                      theme, CoreColorToken::onSurfaceVariant),
                                                                                  .fontSize = 13}})})});
}

/// The top bar's place: the identity when it sits there, and the three views with the
/// current one marked.
engine::WidgetRef topBarStandIn(const kit::ThemeData& theme, const WorkbenchLayoutState& state, bool folderOpen) {
  const auto current = state.currentView(false);
  engine::WidgetList children;
  if (state.identityInTopBar(folderOpen)) {
    children.push_back(engine::Text(folderOpen ? std::string("flutter_demo") : std::string("프로젝트 없음")));
  }
  children.push_back(engine::Expanded({.child = engine::SizedBox({})}));
  for (const auto view : {TarvikWorkspaceView::chat, TarvikWorkspaceView::code, TarvikWorkspaceView::preview}) {
    const bool on = view == current;
    children.push_back(engine::Container(
        {.padding = engine::EdgeInsets::symmetric(10, 4),
         .decoration = engine::BoxDecoration{.color = on ? tint(theme, CoreColorToken::surfaceContainerHigh)
                                                         : engine::Color(0x00000000)},
         .child = engine::Text(std::string(platform::enumValueName(view)))}));
  }
  return engine::Container(
      {.key = engine::ValueKey(std::string("test.top_bar")),
       .height = 40,
       .padding = engine::EdgeInsets::symmetric(12, 0),
       .decoration = engine::BoxDecoration{
           .color = tint(theme, CoreColorToken::surfaceContainer),
           .border = engine::Border{.bottom = {tint(theme, CoreColorToken::outlineVariant), 1}}},
       .child = engine::DefaultTextStyle({.style = engine::TextStyle{.color = tint(theme, CoreColorToken::onSurface),
                                                                     .fontSize = 12},
                                          .child = engine::Row({.spacing = 4, .children = std::move(children)})})});
}

struct Scene {
  TarvikShellMode mode = TarvikShellMode::code;
  bool folderOpen = true;
  std::function<void(WorkbenchLayoutState&)> arrange{};
  PreviewPlacement placement = PreviewPlacement::hidden;
  engine::WidgetRef gitNotice{};
};

class Rig {
 public:
  Rig(const kit::ThemeData& theme, bool dark, const Scene& scene)
      : theme_(theme), dark_(dark), scene_(scene), state_(scene.mode) {
    views::registerTarvikIcons();
    views::ensureTarvikFontsRegistered();
    registry_ = buildShellCommands([](const std::string&) { return true; }, {});
    if (scene.arrange) scene.arrange(state_);
  }

  WorkbenchLayoutState& state() { return state_; }

  engine::WidgetRef app() {
    const bool folder = scene_.folderOpen;
    TarvikBottomPane::Props bottom{.runTargets = {}, .onPreview = [] {}};
    engine::WidgetRef view = TarvikWorkbenchView(
        {.state = &state_,
         .folderName = folder ? std::optional<std::string>("flutter_demo") : std::nullopt,
         .topBar = topBarStandIn(theme_, state_, folder),
         .menubar = kit::Menubar({.menus = buildShellMenus(*registry_)}),
         .chatSidebar = standIn(theme_, "test.chat_sidebar", "대화 사이드바", CoreColorToken::surfaceContainerLow),
         .codeSidebar = standIn(theme_, "test.code_sidebar", "코드 사이드바", CoreColorToken::surfaceContainerLow),
         .chatArea = standIn(theme_, "test.chat_area", "채팅", CoreColorToken::surface),
         .editorStack = TarvikEditorStackPage({.onOpenFile = [] {}}),
         .sidePanel = standIn(theme_, "test.side_panel", "채팅 패널", CoreColorToken::surfaceContainerLowest),
         .preview = standIn(theme_, "test.preview", "미리보기", CoreColorToken::surfaceContainerHighest),
         .previewPlacement = scene_.placement,
         .bottomPane = std::move(bottom),
         .serverCell = folder ? std::optional<WorkbenchServerCell>(
                                    WorkbenchServerCell{.kind = views::TarvikServerStatusKind::running})
                              : std::nullopt,
         .lastSaveText = folder ? std::optional<std::string>("저장됨") : std::nullopt,
         .settingsPage = [this] {
           return engine::WidgetRef(SettingsPage(
               {.closeOverride = [this] { state_.setSettingsOpen(false); },
                .agentsView = SettingsSectionFrame({.title = "코딩 에이전트",
                                                    .description = "이 컴퓨터에서 쓸 코딩 에이전트를 골라요."})}));
         },
         .gitNotice = scene_.gitNotice});
    return kit::KuvoApp({.home = std::move(view),
                         .theme = theme_,
                         .darkTheme = theme_,
                         .themeMode = dark_ ? CoreThemeMode::dark : CoreThemeMode::light});
  }

 private:
  const kit::ThemeData& theme_;
  bool dark_;
  Scene scene_;
  WorkbenchLayoutState state_;
  std::unique_ptr<views::TarvikCommandRegistry> registry_;
};

TEST(TarvikWorkbenchViewGolden, ViewsPanesSettingsAndNoFolder) {
  engine::ReducedMotion::Scope motion(true);
  const std::vector<std::pair<std::string, Scene>> scenes = {
      {"chat", {.mode = TarvikShellMode::chat}},
      {"code", {.arrange = [](WorkbenchLayoutState& s) { s.setStatusNotice("flutter run: Chrome에서 실행 중"); }}},
      {"code_right_panel", {.arrange = [](WorkbenchLayoutState& s) { s.toggleRightPanel(); }}},
      {"preview",
       {.arrange = [](WorkbenchLayoutState& s) { s.selectWorkspaceView(TarvikWorkspaceView::preview, nullptr); },
        .placement = PreviewPlacement::dock}},
      {"bottom_hidden", {.arrange = [](WorkbenchLayoutState& s) { s.hideBottomPane(); }}},
      {"settings", {.arrange = [](WorkbenchLayoutState& s) { s.setSettingsOpen(true); }}},
      {"no_folder", {.folderOpen = false}},
  };
  for (const auto& [themeName, theme] : workbenchThemes()) {
    for (const auto& [sceneName, scene] : scenes) {
      SCOPED_TRACE(themeName + " " + sceneName);
      Rig rig(theme, themeName == "dark", scene);
      engine::WidgetTester t({1100, 680});
      t.pumpWidget(rig.app());
      t.pumpAndSettle();
      const auto result =
          t.matchesGolden(std::string(TARVIK_TEST_DATA_DIR) + "/workbench_" + sceneName + "_" + themeName + ".png");
      EXPECT_TRUE(result.matches) << result.message;
    }
  }
}

TEST(TarvikWorkbenchView, StatusCellsFollowTheStateAndTheBottomPaneClosesThroughIt) {
  engine::ReducedMotion::Scope motion(true);
  const auto theme = workbenchThemes().back();
  Rig rig(theme.theme, true, {});
  engine::WidgetTester t({1100, 680});
  t.pumpWidget(rig.app());
  t.pumpAndSettle();
  const auto byKey = [](const char* k) { return engine::find::byKey(engine::ValueKey(std::string(k))); };
  EXPECT_EQ(t.widget<engine::Text>(byKey("tarvik.status_bar.language_server_cell")).props.text,
            TarvikWorkbenchView::serverCellText(views::TarvikServerStatusKind::running));
  EXPECT_FALSE(t.exists(byKey("tarvik.status_bar.notice_cell")));
  EXPECT_TRUE(t.exists(byKey("tarvik.status_bar.save_state_cell")));

  rig.state().setStatusNotice("실행할 대상이 없어요");
  t.pumpAndSettle();
  EXPECT_EQ(t.widget<engine::Text>(byKey("tarvik.status_bar.notice_cell")).props.text, "실행할 대상이 없어요");

  const double editorHeight = t.getSize(byKey("preview.editor-workspace")).height;
  t.tap(byKey("tarvik.bottom_pane.close"));
  EXPECT_NE(std::ranges::find(rig.state().layout().hidden(), TarvikPaneId::terminal), rig.state().layout().hidden().end());
  t.pumpAndSettle();
  EXPECT_FALSE(t.exists(byKey("tarvik.bottom_pane.close")));
  EXPECT_GT(t.getSize(byKey("preview.editor-workspace")).height, editorHeight);

  // The sidebar keeps its face while the preview fills the workspace, and comes back.
  rig.state().selectWorkspaceView(TarvikWorkspaceView::preview, nullptr);
  t.pumpAndSettle();
  EXPECT_TRUE(t.exists(byKey("test.code_sidebar")));
  EXPECT_EQ(t.getRect(byKey("preview.editor-workspace")).left, 0);
  rig.state().selectWorkspaceView(TarvikWorkspaceView::code, nullptr);
  t.pumpAndSettle();
  EXPECT_GE(t.getRect(byKey("preview.editor-workspace")).left, TarvikWorkbenchView::kSidebarWidth);
}

TEST(TarvikWorkbenchView, TheGitNoticeSitsTopRightAndNarrowsWithTheWindow) {
  engine::ReducedMotion::Scope motion(true);
  const auto theme = workbenchThemes().back();
  const engine::Key noticeKey = engine::ValueKey(std::string("test.git_notice"));
  for (const auto& [window, width] : {std::pair{900.0, 420.0}, {480.0, 420.0}, {479.0, 447.0}, {360.0, 328.0}}) {
    SCOPED_TRACE(window);
    Rig rig(theme.theme, true,
            {.gitNotice = engine::SizedBox({.key = noticeKey, .width = engine::kInfinity, .height = 60})});
    engine::WidgetTester t({window, 600});
    t.pumpWidget(rig.app());
    t.pumpAndSettle();
    const auto rect = t.getRect(engine::find::byKey(noticeKey));
    EXPECT_EQ(rect.right - rect.left, width);
    EXPECT_EQ(rect.top, 16);
    EXPECT_EQ(rect.right, window - 24);
  }
}

}  // namespace workbench_view_test
}  // namespace tarvik
