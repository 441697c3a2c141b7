#pragma once

#include "app/shell/workbench_layout.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvik {

/// The label of a view in the top bar's switch.
std::string_view workspaceViewLabel(TarvikWorkspaceView view);

/// The first user-perceived character of `name` (a Hangul syllable or an emoji sequence
/// whole), "?" for an empty name.
std::string firstCharacterOf(const std::string& name);

/// The open project's button with its menu of projects: one entry per project (the open
/// one marked "선택됨"), a divider, then "프로젝트 추가". Owns only its popover controller.
class TarvikWorkspaceIdentity final : public engine::StatefulWidget {
 public:
  struct Project {
    std::string name;
    std::string path;
  };
  struct Props {
    engine::Key key{};
    std::string name{};
    /// The normalised path of the open folder.
    std::optional<std::string> path{};
    /// In the order of the project registry.
    std::vector<Project> projects{};
    std::function<void(std::string path)> onPick{};
    std::function<void()> onAddProject{};
    /// Full width with a larger name, no chevron.
    bool inSidebar = false;
  };
  explicit TarvikWorkspaceIdentity(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  Props props;
};

/// The bar across the top of the workbench: project identity, branch and status on the
/// left, the view switch in the middle, the task-status, run and deploy buttons on the
/// right. Compact below 900 of width. Owns no data; an absent callback hides its control.
class TarvikShellTopBar final : public engine::StatelessWidget {
 public:
  static constexpr double kHeight = 48;
  static constexpr double kCompactBelow = 900;

  struct Props {
    engine::Key key{};
    engine::WidgetRef identity{};
    bool showIdentity = true;
    std::optional<std::string> branch{};
    std::function<void()> onBranch{};
    std::optional<std::string> statusLabel{};
    bool statusHealthy = false;
    TarvikWorkspaceView view = TarvikWorkspaceView::chat;
    std::function<void(TarvikWorkspaceView)> onView{};
    std::function<void()> onSplit{};
    bool rightPanelOpen = false;
    std::function<void()> onRightPanel{};
    std::function<void()> onRun{};
    std::function<void()> onDeploy{};
  };
  explicit TarvikShellTopBar(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// The split button's tooltip for the view shown now.
  static std::string splitTooltip(TarvikWorkspaceView view);

  Props props;
};

}  // namespace tarvik
