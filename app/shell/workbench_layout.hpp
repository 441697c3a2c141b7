#pragma once

#include "app/contracts/language_server_status.hpp"
#include "app/search/explorer_view.hpp"
#include "app/search/navigation_pane.hpp"
#include "app/terminal/sessions/bottom_pane.hpp"
#include "app/views/problem_row.hpp"
#include "app/views/shell_layout.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/base/enum_names.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// Which face the workbench shows.
enum class TarvikShellMode { chat, code };
/// The views the top bar offers, in its order.
enum class TarvikWorkspaceView { chat, code, preview };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::TarvikShellMode> {
  static constexpr std::string_view type = "TarvikShellMode";
  static constexpr std::array<std::string_view, 2> values{"chat", "code"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::TarvikWorkspaceView> {
  static constexpr std::string_view type = "TarvikWorkspaceView";
  static constexpr std::array<std::string_view, 3> values{"chat", "code", "preview"};
};

namespace tarvik {

/// What view selection may do to the editor groups; given only while an editor session
/// exists.
struct WorkspaceViewEditorHooks {
  /// The active tab of the active group is the preview tool tab.
  bool previewTabActive = false;
  /// Shows the preview as a tool tab of the editor.
  std::function<void()> showPreviewTab;
  /// Activates the active group's last file tab; false when the group has none.
  std::function<bool()> activateLastFileTab;
  /// Closes the active tab (the close-tab command).
  std::function<void()> closeActiveTab;
};

/// The regions the workbench shows and the user's choices about them: mode, preview
/// view, right panel per mode, collapsed sidebar, settings page, bottom-pane and
/// navigation tabs, and the pane layout. Notifies once per real change. Loop thread only.
class WorkbenchLayoutState final : public engine::ChangeNotifier {
 public:
  static constexpr double kEditorStackFraction = 0.7809278350515464;
  static constexpr double kTerminalFraction = 0.2190721649484536;

  /// `sidebarCollapsedChanged` hears every change of the collapsed flag; `dockPreview`
  /// sets the preview placement to docked (both may be empty).
  WorkbenchLayoutState(TarvikShellMode initialMode, std::function<void(bool)> sidebarCollapsedChanged = {},
                       std::function<void()> dockPreview = {});

  /// No hidden pane in code mode, the terminal hidden in chat mode; the editor stack and
  /// the terminal share the height 303 : 85.
  static views::TarvikShellLayout initialLayout(TarvikShellMode mode);

  const views::TarvikShellLayout& layout() const { return layout_; }
  TarvikShellMode mode() const { return mode_; }
  bool previewViewSelected() const { return previewViewSelected_; }
  bool sidebarCollapsed() const { return sidebarCollapsed_; }
  bool settingsOpen() const { return settingsOpen_; }
  BottomPaneTab bottomTab() const { return bottomTab_; }
  NavigationTab navigationTab() const { return navigationTab_; }
  ExplorerFindMode explorerMode() const { return explorerMode_; }
  const std::optional<std::string>& statusNotice() const { return statusNotice_; }
  const std::optional<std::string>& languageServerFailure() const { return languageServerFailure_; }

  /// The layout handed to the shell: navigation and inspector always hidden, the
  /// terminal too while the preview fills the workspace.
  views::TarvikShellLayout effectiveLayout() const;
  bool hasRightPanel() const { return mode_ == TarvikShellMode::code; }
  bool rightPanelShown() const;
  /// The sidebar is laid out but hidden while the preview fills the workspace.
  bool sidebarShown() const { return !previewViewSelected_ && !sidebarCollapsed_; }
  /// The identity sits in the top bar instead of the sidebar.
  bool identityInTopBar(bool folderOpen) const { return previewViewSelected_ || sidebarCollapsed_ || !folderOpen; }
  /// The view the top bar marks as current.
  TarvikWorkspaceView currentView(bool previewTabActive) const;
  /// Code mode has been current at some time. The code face (editor stack and code
  /// sidebar) is built from then on: a start in chat mode does not lay out the hidden face.
  bool codeFaceShown() const { return codeFaceShown_; }

  void setMode(TarvikShellMode mode);
  /// Leaves the preview view, switching to `mode` when given.
  void leavePreviewView(std::optional<TarvikShellMode> mode = std::nullopt);
  /// Leaves the preview view and flips the current mode's panel (code mode only).
  void toggleRightPanel();
  void setSidebarCollapsed(bool collapsed);
  /// The main window's sidebar toggle: also leaves the preview view.
  void toggleSidebar();
  void setSettingsOpen(bool open);
  void hideBottomPane();
  void showBottomPane(BottomPaneTab tab);
  void setBottomTab(BottomPaneTab tab);
  /// Replaces the fractions of `panes`; unequal lists leave the layout as it was.
  void resize(const std::vector<views::TarvikPaneId>& panes, const std::vector<double>& fractions);
  /// Shows the code sidebar on `tab` (and the explorer's find mode, when given).
  void showCodePanel(NavigationTab tab, std::optional<ExplorerFindMode> explorerMode = std::nullopt);
  /// Selects a top-bar view. `editor` is given while an editor session exists.
  void selectWorkspaceView(TarvikWorkspaceView view, const WorkspaceViewEditorHooks* editor);
  void setStatusNotice(std::optional<std::string> notice);
  void setLanguageServerFailure(std::optional<std::string> failure);

  /// Starts an open-at-location request; only the newest one stays current.
  std::uint64_t beginOpenLocation() { return ++openLocationSerial_; }
  bool isCurrentOpenLocation(std::uint64_t generation) const { return generation == openLocationSerial_; }

  /// The top bar's save label: "변경됨" with any dirty buffer, else the last save's text,
  /// else "저장됨" with any open document.
  static std::optional<std::string> saveLabel(bool anyDirty, const std::optional<std::string>& lastSaveText,
                                              bool anyOpen);
  /// Width of the right-hand panel for the available width.
  static double sidePanelWidth(TarvikShellMode mode, double available);
  /// Narrowest work area beside a docked preview.
  static double minimumWorkAreaWidth(bool rightPanelShown) { return (rightPanelShown ? 720.0 : 320.0) + 48.0; }
  /// Widest the git write notice may be in a window this wide.
  static double gitNoticeMaxWidth(double windowWidth) { return windowWidth < 480.0 ? windowWidth - 32.0 : 420.0; }
  static views::TarvikServerStatusKind serverStatusKindOf(const LanguageServerStatus& status);
  /// The absence reason, or the exit code as decimal text.
  static std::optional<std::string> statusDetailOf(const LanguageServerStatus& status);

 private:
  void changed() {
    if (mode_ == TarvikShellMode::code) codeFaceShown_ = true;
    notifyListeners();
  }

  views::TarvikShellLayout layout_;
  TarvikShellMode mode_;
  bool codeFaceShown_;
  bool previewViewSelected_ = false;
  std::map<TarvikShellMode, bool> rightPanelOpen_{{TarvikShellMode::chat, false}, {TarvikShellMode::code, false}};
  bool sidebarCollapsed_ = false;
  bool settingsOpen_ = false;
  BottomPaneTab bottomTab_ = BottomPaneTab::terminal;
  NavigationTab navigationTab_ = NavigationTab::explore;
  ExplorerFindMode explorerMode_ = ExplorerFindMode::name;
  std::optional<std::string> statusNotice_;
  std::optional<std::string> languageServerFailure_;
  std::uint64_t openLocationSerial_ = 0;
  std::function<void(bool)> sidebarCollapsedChanged_;
  std::function<void()> dockPreview_;
};

}  // namespace tarvik
