#include "app/shell/workbench_layout.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tarvik {
namespace {

using views::TarvikPaneId;

TEST(WorkbenchLayoutState, StartsPerModeWithTheStoredFractions) {
  const WorkbenchLayoutState chat(TarvikShellMode::chat);
  EXPECT_TRUE(chat.layout().isHidden(TarvikPaneId::terminal));
  const WorkbenchLayoutState code(TarvikShellMode::code);
  EXPECT_FALSE(code.layout().isHidden(TarvikPaneId::terminal));
  EXPECT_EQ(code.layout().seedFor(TarvikPaneId::editorStack), 0.7809278350515464);
  EXPECT_EQ(code.layout().seedFor(TarvikPaneId::terminal), 0.2190721649484536);
  EXPECT_EQ(code.effectiveLayout().visibleWorkbenchRows(),
            (std::vector{TarvikPaneId::editorStack, TarvikPaneId::terminal}));
  EXPECT_TRUE(code.effectiveLayout().isHidden(TarvikPaneId::navigation));
  EXPECT_TRUE(code.effectiveLayout().isHidden(TarvikPaneId::inspector));
}

TEST(WorkbenchLayoutState, ThePreviewViewHidesSidebarAndBottomPaneAndGivesThemBack) {
  std::vector<bool> collapsedCalls;
  int docked = 0;
  WorkbenchLayoutState state(TarvikShellMode::code, [&](bool c) { collapsedCalls.push_back(c); }, [&] { ++docked; });
  state.resize({TarvikPaneId::editorStack, TarvikPaneId::terminal}, {0.6, 0.4});
  state.selectWorkspaceView(TarvikWorkspaceView::preview, nullptr);
  EXPECT_TRUE(state.previewViewSelected());
  EXPECT_EQ(docked, 1);
  EXPECT_FALSE(state.sidebarShown());
  EXPECT_TRUE(state.effectiveLayout().isHidden(TarvikPaneId::terminal));
  EXPECT_FALSE(state.layout().isHidden(TarvikPaneId::terminal));
  EXPECT_EQ(state.currentView(false), TarvikWorkspaceView::preview);
  EXPECT_TRUE(state.identityInTopBar(true));

  state.selectWorkspaceView(TarvikWorkspaceView::code, nullptr);
  EXPECT_TRUE(state.sidebarShown());
  EXPECT_FALSE(state.effectiveLayout().isHidden(TarvikPaneId::terminal));
  EXPECT_EQ(state.effectiveLayout().seedFor(TarvikPaneId::terminal), 0.4);
  EXPECT_FALSE(state.identityInTopBar(true));
  EXPECT_TRUE(collapsedCalls.empty());
}

TEST(WorkbenchLayoutState, HidingTheBottomPaneKeepsItsFractionsAndShowingSelectsTheTab) {
  WorkbenchLayoutState state(TarvikShellMode::code);
  int notified = 0;
  auto listener = state.addListener([&] { ++notified; });
  state.hideBottomPane();
  state.hideBottomPane();
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(state.effectiveLayout().visibleWorkbenchRows(), std::vector{TarvikPaneId::editorStack});
  state.showBottomPane(BottomPaneTab::problems);
  EXPECT_EQ(state.bottomTab(), BottomPaneTab::problems);
  EXPECT_EQ(state.layout().seedFor(TarvikPaneId::terminal), WorkbenchLayoutState::kTerminalFraction);
  // Unequal lists leave the layout as it was.
  state.resize({TarvikPaneId::editorStack}, {0.5, 0.5});
  EXPECT_EQ(state.layout(), WorkbenchLayoutState::initialLayout(TarvikShellMode::code));
}

TEST(WorkbenchLayoutState, TheRightPanelIsRememberedPerModeAndNeverShownInChat) {
  WorkbenchLayoutState state(TarvikShellMode::code);
  state.toggleRightPanel();
  EXPECT_TRUE(state.rightPanelShown());
  state.selectWorkspaceView(TarvikWorkspaceView::chat, nullptr);
  EXPECT_FALSE(state.hasRightPanel());
  EXPECT_FALSE(state.rightPanelShown());
  state.toggleRightPanel();  // no panel in chat: nothing changes
  state.selectWorkspaceView(TarvikWorkspaceView::code, nullptr);
  EXPECT_TRUE(state.rightPanelShown());

  state.selectWorkspaceView(TarvikWorkspaceView::preview, nullptr);
  state.toggleRightPanel();
  EXPECT_FALSE(state.previewViewSelected());
  EXPECT_FALSE(state.rightPanelShown());
}

TEST(WorkbenchLayoutState, ViewSelectionWorksOnTheEditorsTabsWhenThereIsASession) {
  struct Case {
    TarvikWorkspaceView view;
    bool previewTabActive;
    bool hasFileTab;
    int previewTabs, activations, closes;
    bool previewSelected;
  };
  const std::vector<Case> cases{
      // Code mode: the preview becomes an editor tool tab instead of filling the workspace.
      {TarvikWorkspaceView::preview, false, true, 1, 0, 0, false},
      {TarvikWorkspaceView::code, true, true, 0, 1, 0, false},
      // A group holding only the preview tab closes it.
      {TarvikWorkspaceView::code, true, false, 0, 1, 1, false},
      {TarvikWorkspaceView::code, false, true, 0, 0, 0, false},
  };
  for (const auto& c : cases) {
    WorkbenchLayoutState state(TarvikShellMode::code);
    int previewTabs = 0, activations = 0, closes = 0;
    WorkspaceViewEditorHooks hooks{
        .previewTabActive = c.previewTabActive,
        .showPreviewTab = [&] { ++previewTabs; },
        .activateLastFileTab = [&, has = c.hasFileTab] {
          ++activations;
          return has;
        },
        .closeActiveTab = [&] { ++closes; },
    };
    state.selectWorkspaceView(c.view, &hooks);
    EXPECT_EQ(previewTabs, c.previewTabs);
    EXPECT_EQ(activations, c.activations);
    EXPECT_EQ(closes, c.closes);
    EXPECT_EQ(state.previewViewSelected(), c.previewSelected);
  }
}

TEST(WorkbenchLayoutState, ShowingTheCodePanelExpandsTheSidebarAndTellsTheHost) {
  std::vector<bool> collapsedCalls;
  WorkbenchLayoutState state(TarvikShellMode::chat, [&](bool c) { collapsedCalls.push_back(c); });
  state.setSidebarCollapsed(true);
  state.setSidebarCollapsed(true);
  state.showCodePanel(NavigationTab::sourceControl, ExplorerFindMode::content);
  EXPECT_EQ(collapsedCalls, (std::vector{true, false}));
  EXPECT_EQ(state.mode(), TarvikShellMode::code);
  EXPECT_EQ(state.navigationTab(), NavigationTab::sourceControl);
  EXPECT_EQ(state.explorerMode(), ExplorerFindMode::content);
  state.selectWorkspaceView(TarvikWorkspaceView::preview, nullptr);
  state.toggleSidebar();
  EXPECT_FALSE(state.previewViewSelected());
  EXPECT_TRUE(state.sidebarCollapsed());
}

TEST(WorkbenchLayoutState, TheCodeFaceIsShownOnceCodeModeWasCurrentAndStaysShown) {
  EXPECT_TRUE(WorkbenchLayoutState(TarvikShellMode::code).codeFaceShown());
  struct Case {
    const char* name;
    std::function<void(WorkbenchLayoutState&)> toCode;
  };
  const Case cases[] = {
      {"mode", [](WorkbenchLayoutState& s) { s.setMode(TarvikShellMode::code); }},
      {"code panel", [](WorkbenchLayoutState& s) { s.showCodePanel(NavigationTab::explore); }},
      {"view", [](WorkbenchLayoutState& s) { s.selectWorkspaceView(TarvikWorkspaceView::code, nullptr); }},
      {"leaving the preview", [](WorkbenchLayoutState& s) { s.leavePreviewView(TarvikShellMode::code); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkbenchLayoutState state(TarvikShellMode::chat);
    state.toggleSidebar();
    state.selectWorkspaceView(TarvikWorkspaceView::preview, nullptr);
    EXPECT_FALSE(state.codeFaceShown());
    c.toCode(state);
    EXPECT_TRUE(state.codeFaceShown());
    state.setMode(TarvikShellMode::chat);
    EXPECT_TRUE(state.codeFaceShown());
  }
}

TEST(WorkbenchLayoutState, OnlyTheNewestOpenLocationRequestStaysCurrent) {
  WorkbenchLayoutState state(TarvikShellMode::code);
  const auto first = state.beginOpenLocation();
  const auto second = state.beginOpenLocation();
  EXPECT_FALSE(state.isCurrentOpenLocation(first));
  EXPECT_TRUE(state.isCurrentOpenLocation(second));
}

TEST(WorkbenchLayoutState, LabelsWidthsAndServerDetails) {
  using L = WorkbenchLayoutState;
  const std::optional<std::string> failed = "저장 실패";
  EXPECT_EQ(L::saveLabel(true, failed, true), "변경됨");
  EXPECT_EQ(L::saveLabel(false, failed, true), "저장 실패");
  EXPECT_EQ(L::saveLabel(false, std::nullopt, true), "저장됨");
  EXPECT_EQ(L::saveLabel(false, std::nullopt, false), std::nullopt);
  EXPECT_EQ(L::sidePanelWidth(TarvikShellMode::code, 1000), 380);
  EXPECT_EQ(L::sidePanelWidth(TarvikShellMode::code, 500), 350);
  EXPECT_EQ(L::sidePanelWidth(TarvikShellMode::chat, 1000), 500);
  EXPECT_EQ(L::minimumWorkAreaWidth(true), 768);
  EXPECT_EQ(L::minimumWorkAreaWidth(false), 368);
  EXPECT_EQ(L::gitNoticeMaxWidth(479), 447);
  EXPECT_EQ(L::gitNoticeMaxWidth(480), 420);
  EXPECT_EQ(L::statusDetailOf(LanguageServerAbsent{"dart 없음"}), "dart 없음");
  EXPECT_EQ(L::statusDetailOf(LanguageServerExited{-1}), "-1");
  EXPECT_EQ(L::statusDetailOf(LanguageServerRunning{}), std::nullopt);
  EXPECT_EQ(L::serverStatusKindOf(LanguageServerExited{3}), views::TarvikServerStatusKind::exited);
}

}  // namespace
}  // namespace tarvik
