#include "app/shell/workbench_layout.hpp"

#include "platform/base/overloaded.hpp"

#include <algorithm>

namespace tarvik {

using views::TarvikPaneId;
using views::TarvikShellLayout;

WorkbenchLayoutState::WorkbenchLayoutState(TarvikShellMode initialMode, std::function<void(bool)> sidebarCollapsedChanged,
                                           std::function<void()> dockPreview)
    : layout_(initialLayout(initialMode)),
      mode_(initialMode),
      codeFaceShown_(initialMode == TarvikShellMode::code),
      sidebarCollapsedChanged_(std::move(sidebarCollapsedChanged)),
      dockPreview_(std::move(dockPreview)) {}

TarvikShellLayout WorkbenchLayoutState::initialLayout(TarvikShellMode mode) {
  TarvikShellLayout::HiddenSet hidden;
  if (mode == TarvikShellMode::chat) hidden.push_back(TarvikPaneId::terminal);
  return TarvikShellLayout(std::string(TarvikShellLayout::kLayoutId), std::move(hidden),
                           {{TarvikPaneId::editorStack, kEditorStackFraction}, {TarvikPaneId::terminal, kTerminalFraction}});
}

TarvikShellLayout WorkbenchLayoutState::effectiveLayout() const {
  auto layout = layout_.withHidden(TarvikPaneId::navigation).withHidden(TarvikPaneId::inspector);
  if (previewViewSelected_) layout = layout.withHidden(TarvikPaneId::terminal);
  return layout;
}

bool WorkbenchLayoutState::rightPanelShown() const {
  return mode_ == TarvikShellMode::code && rightPanelOpen_.at(TarvikShellMode::code);
}

TarvikWorkspaceView WorkbenchLayoutState::currentView(bool previewTabActive) const {
  if (previewViewSelected_) return TarvikWorkspaceView::preview;
  if (mode_ == TarvikShellMode::chat) return TarvikWorkspaceView::chat;
  return previewTabActive ? TarvikWorkspaceView::preview : TarvikWorkspaceView::code;
}

void WorkbenchLayoutState::setMode(TarvikShellMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  changed();
}

void WorkbenchLayoutState::leavePreviewView(std::optional<TarvikShellMode> mode) {
  const auto next = mode.value_or(mode_);
  if (!previewViewSelected_ && next == mode_) return;
  previewViewSelected_ = false;
  mode_ = next;
  changed();
}

void WorkbenchLayoutState::toggleRightPanel() {
  if (!hasRightPanel()) return;
  previewViewSelected_ = false;
  rightPanelOpen_[mode_] = !rightPanelOpen_[mode_];
  changed();
}

void WorkbenchLayoutState::setSidebarCollapsed(bool collapsed) {
  if (collapsed == sidebarCollapsed_) return;
  sidebarCollapsed_ = collapsed;
  if (sidebarCollapsedChanged_) sidebarCollapsedChanged_(collapsed);
  changed();
}

void WorkbenchLayoutState::toggleSidebar() {
  previewViewSelected_ = false;
  sidebarCollapsed_ = !sidebarCollapsed_;
  if (sidebarCollapsedChanged_) sidebarCollapsedChanged_(sidebarCollapsed_);
  changed();
}

void WorkbenchLayoutState::setSettingsOpen(bool open) {
  if (open == settingsOpen_) return;
  settingsOpen_ = open;
  changed();
}

void WorkbenchLayoutState::hideBottomPane() {
  auto next = layout_.withHidden(TarvikPaneId::terminal);
  if (next == layout_) return;
  layout_ = std::move(next);
  changed();
}

void WorkbenchLayoutState::showBottomPane(BottomPaneTab tab) {
  layout_ = layout_.withShown(TarvikPaneId::terminal);
  bottomTab_ = tab;
  changed();
}

void WorkbenchLayoutState::setBottomTab(BottomPaneTab tab) {
  if (tab == bottomTab_) return;
  bottomTab_ = tab;
  changed();
}

void WorkbenchLayoutState::resize(const std::vector<TarvikPaneId>& panes, const std::vector<double>& fractions) {
  auto next = layout_.withResize(panes, fractions);
  if (next == layout_) return;
  layout_ = std::move(next);
  changed();
}

void WorkbenchLayoutState::showCodePanel(NavigationTab tab, std::optional<ExplorerFindMode> explorerMode) {
  if (sidebarCollapsed_) {
    sidebarCollapsed_ = false;
    if (sidebarCollapsedChanged_) sidebarCollapsedChanged_(false);
  }
  previewViewSelected_ = false;
  mode_ = TarvikShellMode::code;
  navigationTab_ = tab;
  if (explorerMode) explorerMode_ = *explorerMode;
  changed();
}

void WorkbenchLayoutState::selectWorkspaceView(TarvikWorkspaceView view, const WorkspaceViewEditorHooks* editor) {
  if (editor && view == TarvikWorkspaceView::preview && mode_ == TarvikShellMode::code) {
    if (editor->showPreviewTab) editor->showPreviewTab();
    return;
  }
  if (editor && view == TarvikWorkspaceView::code && editor->previewTabActive) {
    const bool activated = editor->activateLastFileTab && editor->activateLastFileTab();
    if (!activated && editor->closeActiveTab) editor->closeActiveTab();
  }
  previewViewSelected_ = view == TarvikWorkspaceView::preview;
  if (view == TarvikWorkspaceView::code) mode_ = TarvikShellMode::code;
  if (view == TarvikWorkspaceView::chat) mode_ = TarvikShellMode::chat;
  if (view == TarvikWorkspaceView::preview && dockPreview_) dockPreview_();
  changed();
}

void WorkbenchLayoutState::setStatusNotice(std::optional<std::string> notice) {
  if (notice == statusNotice_) return;
  statusNotice_ = std::move(notice);
  changed();
}

void WorkbenchLayoutState::setLanguageServerFailure(std::optional<std::string> failure) {
  if (failure == languageServerFailure_) return;
  languageServerFailure_ = std::move(failure);
  changed();
}

std::optional<std::string> WorkbenchLayoutState::saveLabel(bool anyDirty, const std::optional<std::string>& lastSaveText,
                                                           bool anyOpen) {
  if (anyDirty) return "변경됨";
  if (lastSaveText) return lastSaveText;
  if (anyOpen) return "저장됨";
  return std::nullopt;
}

double WorkbenchLayoutState::sidePanelWidth(TarvikShellMode mode, double available) {
  return mode == TarvikShellMode::code ? std::min(380.0, 0.7 * available) : available / 2.0;
}

views::TarvikServerStatusKind WorkbenchLayoutState::serverStatusKindOf(const LanguageServerStatus& status) {
  return std::visit(platform::Overloaded{
                        [](const LanguageServerStarting&) { return views::TarvikServerStatusKind::starting; },
                        [](const LanguageServerRunning&) { return views::TarvikServerStatusKind::running; },
                        [](const LanguageServerAbsent&) { return views::TarvikServerStatusKind::absent; },
                        [](const LanguageServerExited&) { return views::TarvikServerStatusKind::exited; },
                    },
                    status);
}

std::optional<std::string> WorkbenchLayoutState::statusDetailOf(const LanguageServerStatus& status) {
  if (const auto* absent = std::get_if<LanguageServerAbsent>(&status)) return absent->message;
  if (const auto* exited = std::get_if<LanguageServerExited>(&status)) return std::to_string(exited->exitCode);
  return std::nullopt;
}

}  // namespace tarvik
