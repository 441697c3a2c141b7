#pragma once

#include "app/projects/views/deployment_progress.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

namespace platform {
class TaskSet;
}

/// The trimmed form's configuration: throws `DeploymentFailure` (`invalid`) for what the
/// connection and configuration checks refuse, no address at all included.
DeploymentConfiguration deploymentConfigurationFromForm(const std::string& repository, const std::string& workflowFile,
                                                        const std::string& workflowRef,
                                                        const std::array<std::string, 3>& addresses);

/// Enters or edits one app's repository, workflow and application addresses, then
/// connects it through the controller (which asks to trust the repository).
class DeploymentConnectionDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the dialog.
    DeploymentProgressSource* source = nullptr;
    /// The registered apps; those whose folder is missing are not offered.
    std::vector<ProjectEntry> projects{};
    std::optional<std::string> projectPath{};
    std::function<void()> onClose{};
  };
  explicit DeploymentConnectionDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class DeploymentConnectionDialogState final : public engine::State<DeploymentConnectionDialog> {
 public:
  DeploymentConnectionDialogState();
  ~DeploymentConnectionDialogState() override;
  void initState() override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  const std::optional<std::string>& chosen() const { return chosen_; }
  const std::string& repository() const { return repository_; }
  const std::string& workflowFile() const { return workflowFile_; }
  const std::string& workflowRef() const { return workflowRef_; }
  const std::array<std::string, 3>& addresses() const { return addresses_; }
  bool saving() const { return saving_; }
  const std::optional<std::string>& error() const { return error_; }

  void choose(std::string path);
  void setRepository(std::string text);
  void setWorkflowFile(std::string text);
  void setWorkflowRef(std::string text);
  void setAddress(DeploymentEnvironment environment, std::string text);
  void save();

 private:
  void fill();

  std::optional<std::string> chosen_;
  std::string repository_;
  std::string workflowFile_;
  std::string workflowRef_;
  std::array<std::string, 3> addresses_;
  bool saving_ = false;
  std::optional<std::string> error_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<DeploymentConnectionDialogState> weak_{this};
};

/// Shows the connection dialog over `context`'s root navigator at once; a press beside it
/// does not close it. Completes when the dialog has closed.
awaitable<void> showDeploymentConnection(engine::BuildContext& context, DeploymentProgressSource& source,
                                         std::vector<ProjectEntry> projects,
                                         std::optional<std::string> projectPath = std::nullopt);

}  // namespace tarvik
