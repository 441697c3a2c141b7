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

/// The new-deployment dialog: app, version, environment and note, prepared through the
/// controller. Development and staging start at once; production goes on to the
/// confirmation. Every change of choice discards the prepared deployment, so only what
/// the dialog shows can start.
class DeploymentDraft final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the dialog.
    DeploymentProgressSource* source = nullptr;
    std::optional<std::string> projectPath{};
    std::function<void()> onShowRun{};
    /// Closes the dialog.
    std::function<void()> onClose{};
    /// The registered apps, for the connection dialog it may lead to.
    std::vector<ProjectEntry> projects{};
  };
  explicit DeploymentDraft(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class DeploymentDraftState final : public engine::State<DeploymentDraft> {
 public:
  DeploymentDraftState();
  ~DeploymentDraftState() override;
  void initState() override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  const std::optional<std::string>& chosenApp() const { return app_; }
  const std::optional<std::string>& chosenVersion() const { return version_; }
  DeploymentEnvironment environment() const { return environment_; }
  bool working() const { return working_; }
  const std::optional<std::string>& error() const { return error_; }

  void chooseApp(std::string path);
  void chooseVersion(std::string label);
  void chooseEnvironment(DeploymentEnvironment environment);
  void setFirstDeployment(bool on);
  void setNote(std::string text);
  void start();
  void close();

 private:
  std::vector<ProjectDeploymentSnapshot> candidates() const;
  void openConnection();
  engine::WidgetRef buildDraft(engine::BuildContext& context);
  engine::WidgetRef buildSelects(const std::vector<ProjectDeploymentSnapshot>& all,
                                 const ProjectDeploymentSnapshot* chosen, bool stacked);
  engine::WidgetRef buildEnvironments(const ProjectDeploymentSnapshot* chosen, bool stacked);
  std::optional<engine::WidgetRef> buildRelease(const ProjectDeploymentSnapshot& chosen);
  void appendNote(engine::WidgetList& body);
  engine::WidgetList buildActions(std::function<void()> closePress);

  std::optional<std::string> app_;
  std::optional<std::string> version_;
  DeploymentEnvironment environment_ = DeploymentEnvironment::production;
  std::string note_;
  bool firstDeployment_ = false;
  bool working_ = false;
  std::optional<std::string> error_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<DeploymentDraftState> weak_{this};
};

/// Shows the new-deployment dialog over `context`'s root navigator at once; a press beside
/// it does not close it. Completes when it closed; the connection dialog or the production
/// confirmation it leads to replaces it on the same navigator.
awaitable<void> showDeploymentDraft(engine::BuildContext& context, DeploymentProgressSource& source,
                                    std::vector<ProjectEntry> projects,
                                    std::optional<std::string> projectPath = std::nullopt,
                                    std::function<void()> onShowRun = {});

}  // namespace tarvik
