#include "app/shell/workbench_view.hpp"

#include "app/views/shell_scaffold.hpp"
#include "app/views/status_bar.hpp"

#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/ticker_provider.hpp"

#include <utility>

namespace tarvik {

namespace {

engine::WidgetRef workbenchViewOrEmpty(engine::WidgetRef view) {
  return view ? std::move(view) : engine::WidgetRef(engine::SizedBox({}));
}

engine::Color workbenchViewColor(engine::BuildContext& context, CoreColorToken token) {
  return kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().resolve(CoreColor(token)));
}

engine::WidgetRef workbenchViewKeyedText(const std::string& key, std::string text, double maxWidth = 0) {
  engine::WidgetRef label = engine::Text({.key = engine::ValueKey(key),
                                          .text = std::move(text),
                                          .softWrap = false,
                                          .overflow = engine::TextOverflow::ellipsis,
                                          .maxLines = 1});
  if (maxWidth <= 0) return label;
  return engine::ConstrainedBox({.constraints = engine::BoxConstraints{.maxWidth = maxWidth}, .child = label});
}

}  // namespace

std::string TarvikWorkbenchView::serverCellText(views::TarvikServerStatusKind kind) {
  return "Dart LS " + std::string(views::tarvikServerStatusLabel(kind));
}

std::string TarvikWorkbenchView::serverCellLabel(views::TarvikServerStatusKind kind) {
  return "Dart 언어 서버 " + std::string(views::tarvikServerStatusLabel(kind));
}

engine::WidgetRef TarvikWorkbenchView::build(engine::BuildContext&) const {
  // Every change of the layout state rebuilds the regions.
  return engine::ListenableBuilder(
      {.listenable = props.state,
       .builder = [p = props](engine::BuildContext& context, const engine::WidgetRef&) { return regions(context, p); }});
}

namespace {

using WorkbenchViewProps = TarvikWorkbenchView::Props;

/// The left area (both faces stay alive) beside the chat side panel, which is always laid
/// out at its width and only takes room while shown; the preview beside or over them.
engine::WidgetRef workbenchEditorWorkspace(engine::BuildContext& context, const WorkbenchViewProps& p) {
  WorkbenchLayoutState* state = p.state;
  const bool chat = state->mode() == TarvikShellMode::chat;
  const bool panelShown = state->rightPanelShown();
  const TarvikShellMode mode = state->mode();
  engine::WidgetRef leftArea = engine::KeyedSubtree(
      {.key = engine::ValueKey(std::string("tarvik.chat.left_panel")),
       .child = engine::IndexedStack({.fit = engine::StackFit::expand,
                                      .index = chat ? 0 : 1,
                                      .children = {workbenchViewOrEmpty(p.chatArea), workbenchViewOrEmpty(p.editorStack)}})});
  engine::WidgetRef sidePanel = engine::Container(
      {.key = engine::ValueKey(std::string("tarvik.workspace.side_panel")),
       .decoration = engine::BoxDecoration{
           .border = engine::Border{.left = {workbenchViewColor(context, CoreColorToken::outlineVariant), 1}}},
       .child = workbenchViewOrEmpty(p.sidePanel)});
  engine::WidgetRef workArea = engine::LayoutBuilder(
      {.builder = [leftArea, sidePanel, panelShown, mode](engine::BuildContext&,
                                                          const engine::BoxConstraints& constraints) -> engine::WidgetRef {
        const double width = WorkbenchLayoutState::sidePanelWidth(mode, constraints.maxWidth);
        engine::WidgetRef panel = engine::ClipRect({.child = engine::OverflowBox(
                                                        {.alignment = engine::Alignment::centerLeft(),
                                                         .minWidth = width,
                                                         .maxWidth = width,
                                                         .child = engine::Offstage(
                                                             {.offstage = !panelShown,
                                                              .child = engine::ExcludeFocus(
                                                                  {.excluding = !panelShown,
                                                                   .child = engine::TickerMode(
                                                                       {.enabled = panelShown, .child = sidePanel})})})})});
        return engine::Row({.crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                            .children = {engine::Expanded({.child = leftArea}),
                                         engine::SizedBox({.width = panelShown ? width : 0, .child = panel})}});
      }});
  return PreviewWorkspacePane({.key = engine::ValueKey(std::string("preview.editor-workspace")),
                               .placement = p.previewPlacement,
                               .workArea = workArea,
                               .preview = workbenchViewOrEmpty(p.preview),
                               .minWorkWidth = WorkbenchLayoutState::minimumWorkAreaWidth(panelShown),
                               .previewOnly = state->previewViewSelected()});
}

engine::WidgetRef workbenchBottomPane(const WorkbenchViewProps& p) {
  WorkbenchLayoutState* state = p.state;
  TarvikBottomPane::Props bottom = p.bottomPane;
  bottom.tab = state->bottomTab();
  bottom.onTabSelected = [state](BottomPaneTab tab) { state->setBottomTab(tab); };
  bottom.onClose = [state] { state->hideBottomPane(); };
  return TarvikBottomPane(std::move(bottom));
}

engine::WidgetList workbenchStatusCells(const WorkbenchViewProps& p) {
  engine::WidgetList cells;
  if (p.serverCell) {
    const auto kind = p.serverCell->kind;
    cells.push_back(engine::Semantics(
        {.properties = {.label = TarvikWorkbenchView::serverCellLabel(kind)},
         .excludeSemantics = true,
         .child = workbenchViewKeyedText("tarvik.status_bar.language_server_cell", TarvikWorkbenchView::serverCellText(kind))}));
  }
  if (const auto& notice = p.state->statusNotice()) {
    cells.push_back(kit::Tooltip({.message = *notice,
                                  .child = workbenchViewKeyedText("tarvik.status_bar.notice_cell", *notice,
                                                                  TarvikWorkbenchView::kNoticeMaxWidth)}));
  }
  if (p.lastSaveText) cells.push_back(workbenchViewKeyedText("tarvik.status_bar.save_state_cell", *p.lastSaveText));
  return cells;
}

/// The sidebar keeps both faces and its place in the tree while hidden.
engine::WidgetRef workbenchSidebar(const WorkbenchViewProps& p) {
  const bool chat = p.state->mode() == TarvikShellMode::chat;
  return engine::Offstage(
      {.offstage = !p.state->sidebarShown(),
       .child = engine::SizedBox(
           {.width = TarvikWorkbenchView::kSidebarWidth,
            .child = engine::IndexedStack({.fit = engine::StackFit::expand,
                                           .index = chat ? 0 : 1,
                                           .children = {workbenchViewOrEmpty(p.chatSidebar),
                                                        workbenchViewOrEmpty(p.codeSidebar)}})})});
}

/// The top bar over the panes, status bar, menu bar and sidebar.
engine::WidgetRef workbenchFrame(engine::BuildContext& context, const WorkbenchViewProps& p) {
  WorkbenchLayoutState* state = p.state;
  const engine::Color containerColor = workbenchViewColor(context, CoreColorToken::surfaceContainer);
  auto paneBuilder = [editorWorkspace = workbenchEditorWorkspace(context, p), bottomPane = workbenchBottomPane(p),
                      containerColor](engine::BuildContext&, views::TarvikPaneId pane) -> engine::WidgetRef {
    switch (pane) {
      case views::TarvikPaneId::editorStack:
        return editorWorkspace;
      case views::TarvikPaneId::terminal:
        return bottomPane;
      case views::TarvikPaneId::workbench:
        return engine::ColoredBox(
            {.color = containerColor,
             .child = engine::Center({.child = engine::Text(std::string(platform::enumValueName(pane)))})});
      case views::TarvikPaneId::navigation:
      case views::TarvikPaneId::inspector:
        break;
    }
    return engine::SizedBox({});
  };
  engine::WidgetRef shell = views::TarvikShellScaffold(
      {.key = engine::ValueKey(std::string("tarvik.shell.workbench")),
       .layout = state->effectiveLayout(),
       .paneBuilder = std::move(paneBuilder),
       .statusBar = views::TarvikStatusBar({.leading = p.folderName.value_or("tarvik"), .cells = workbenchStatusCells(p)}),
       .menubar = p.menubar,
       .onResize = [state](const std::vector<views::TarvikPaneId>& panes,
                           const std::vector<double>& fractions) { state->resize(panes, fractions); },
       .sidebar = workbenchSidebar(p)});

  engine::WidgetList frameChildren;
  if (p.topBar) frameChildren.push_back(p.topBar);
  frameChildren.push_back(engine::Expanded({.child = std::move(shell)}));
  return engine::Column({.crossAxisAlignment = engine::CrossAxisAlignment::stretch, .children = std::move(frameChildren)});
}

}  // namespace

engine::WidgetRef TarvikWorkbenchView::regions(engine::BuildContext& context, const Props& p) {
  // The settings page covers the workspace frame, which stays alive underneath.
  const bool settingsOpen = p.state->settingsOpen() && p.settingsPage;
  engine::WidgetRef pages = engine::ColoredBox(
      {.color = workbenchViewColor(context, CoreColorToken::surface),
       .child = engine::IndexedStack(
           {.fit = engine::StackFit::expand,
            .index = settingsOpen ? 1 : 0,
            .children = {workbenchFrame(context, p), settingsOpen ? p.settingsPage() : engine::WidgetRef(engine::SizedBox({}))}})});
  // The pages keep one place in the tree whether a notice shows or not: a notice that
  // came and went would otherwise rebuild them from scratch, and with them everything the
  // user typed (a commit message that failed to commit among it).
  engine::WidgetRef notice = p.gitNotice;
  return engine::LayoutBuilder(
      {.builder = [pages, notice](engine::BuildContext&, const engine::BoxConstraints& constraints) -> engine::WidgetRef {
        engine::WidgetList layers{pages};
        if (notice) {
          layers.push_back(engine::Positioned(
              {.top = 16,
               .right = 24,
               .child = engine::ConstrainedBox(
                   {.constraints =
                        engine::BoxConstraints{.maxWidth = WorkbenchLayoutState::gitNoticeMaxWidth(constraints.maxWidth)},
                    .child = notice})}));
        }
        return engine::Stack({.fit = engine::StackFit::expand, .children = std::move(layers)});
      }});
}

}  // namespace tarvik
