#pragma once

#include "app/run/preview/preview_workspace_pane.hpp"
#include "app/shell/workbench_layout.hpp"
#include "app/terminal/sessions/bottom_pane.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik {

/// The language-server cell of the status bar.
struct WorkbenchServerCell {
  views::TarvikServerStatusKind kind = views::TarvikServerStatusKind::starting;
  bool operator==(const WorkbenchServerCell&) const = default;
};

/// The visible workbench of one open folder: the top bar over the shell scaffold (sidebar,
/// the editor workspace above the bottom pane, the status bar), the right-hand chat panel,
/// the docked preview, the settings page over the workspace and the git write notice in
/// the top right corner. Which regions show comes from the layout state; the views inside
/// them are built by the host and handed in, so rebuilding this never recreates them
/// (each keeps its place in the tree while hidden). Rebuilds whenever the state notifies.
class TarvikWorkbenchView final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Outlives the view; the host rebuilds the view when it notifies.
    WorkbenchLayoutState* state = nullptr;
    /// The open folder's name; without a folder the status bar reads "tarvik".
    std::optional<std::string> folderName{};
    /// The top bar, built with `identityInTopBar` and `currentView` of the state.
    engine::WidgetRef topBar{};
    engine::WidgetRef menubar{};
    /// The conversation sidebar (chat mode) and the code sidebar (code mode).
    engine::WidgetRef chatSidebar{};
    engine::WidgetRef codeSidebar{};
    /// The left area of the editor workspace: the chat area and the editor stack.
    engine::WidgetRef chatArea{};
    engine::WidgetRef editorStack{};
    /// The chat side panel shown at the right of the work area.
    engine::WidgetRef sidePanel{};
    engine::WidgetRef preview{};
    PreviewPlacement previewPlacement = PreviewPlacement::hidden;
    /// The bottom pane's inputs; the tab, its change and the close come from the state.
    TarvikBottomPane::Props bottomPane{};
    /// Present when a problems list and a language server exist.
    std::optional<WorkbenchServerCell> serverCell{};
    std::optional<std::string> lastSaveText{};
    /// Built only while the settings page is open.
    std::function<engine::WidgetRef()> settingsPage{};
    /// The git write notice, when the git controller has one to show.
    engine::WidgetRef gitNotice{};
  };
  explicit TarvikWorkbenchView(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  static constexpr double kSidebarWidth = 260;
  /// Widest the status bar's notice cell grows before it is cut with an ellipsis.
  static constexpr double kNoticeMaxWidth = 360;

  /// "Dart LS " and the kind's label.
  static std::string serverCellText(views::TarvikServerStatusKind kind);
  /// "Dart 언어 서버 " and the kind's label.
  static std::string serverCellLabel(views::TarvikServerStatusKind kind);

  Props props;

 private:
  static engine::WidgetRef regions(engine::BuildContext& context, const Props& p);
};

}  // namespace tarvik
