#pragma once

#include "app/projects/views/deployment_progress.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

namespace platform {
class TaskSet;
}

/// The deployment tab of one app: the way to connect it and its unresolved runs, or,
/// once connected, its environment cards and history. `onShowRun` hears when a run was
/// selected in the controller.
class ProjectDeploymentPanel final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the panel.
    DeploymentProgressSource* source = nullptr;
    std::string projectPath;
    std::function<void()> onShowRun{};
    /// The registered apps, for the connection dialog.
    std::function<std::vector<ProjectEntry>()> projects{};
    std::function<DateTime()> now = DateTime::nowUtc;
  };
  explicit ProjectDeploymentPanel(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class ProjectDeploymentPanelState final : public engine::State<ProjectDeploymentPanel> {
 public:
  ProjectDeploymentPanelState();
  ~ProjectDeploymentPanelState() override;
  void initState() override;
  void didUpdateWidget(const ProjectDeploymentPanel& oldWidget) override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  const std::optional<std::string>& error() const { return error_; }

 private:
  void refreshAfterFrame();
  void run(std::function<awaitable<void>()> operation);

  std::optional<std::string> error_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<ProjectDeploymentPanelState> weak_{this};
};

}  // namespace tarvik
