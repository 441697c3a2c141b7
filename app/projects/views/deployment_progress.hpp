#pragma once

#include "app/projects/deployment_controller.hpp"
#include "app/projects/views/project_removal_dialogs.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

namespace platform {
class TaskSet;
}

/// "M:SS" of whole minutes and seconds; a negative span counts as none.
std::string deploymentDuration(std::chrono::microseconds span);

/// "2026-03-07 14:05:09.123" in local time, and three more digits of microseconds when
/// they are not zero.
std::string deploymentObservedStamp(const DateTime& time);

/// What the progress view reads of the deployment controller and the operations it calls.
class DeploymentProgressSource {
 public:
  virtual ~DeploymentProgressSource() = default;
  virtual engine::Listenable* listenable() = 0;
  virtual std::shared_ptr<const SelectedDeployment> selected() const = 0;
  virtual std::optional<ProjectDeploymentSnapshot> forProject(const std::string& path) const = 0;
  virtual std::vector<ProjectDeploymentSnapshot> snapshots() const = 0;
  virtual bool busy() const = 0;
  virtual awaitable<void> refresh() = 0;
  virtual awaitable<void> cancelSelected() = 0;
  virtual void showOverview() = 0;
  virtual awaitable<std::shared_ptr<const PreparedDeployment>> prepare(
      DeploymentEnvironment environment, std::string note, std::string projectPath, DeploymentVersion version,
      bool automaticRollback, bool firstDeployment, DeploymentOperation operation,
      std::optional<std::string> sourceArtifactDigest) = 0;
  virtual awaitable<void> start(std::shared_ptr<const PreparedDeployment> prepared) = 0;
  virtual std::shared_ptr<const PreparedDeployment> prepared() const = 0;
  virtual void discardPrepared() = 0;
  virtual awaitable<void> connect(std::string projectPath, DeploymentConfiguration configuration) = 0;
  virtual const std::optional<std::string>& message() const = 0;
  virtual awaitable<void> resume(std::string projectPath, PendingDeployment request) = 0;
  virtual awaitable<void> openHistory(std::string projectPath, DeploymentHistoryRecord record) = 0;
  virtual std::string exportHistory() const = 0;
};

/// The source over the real controller, which must outlive it.
class DeploymentControllerProgressSource final : public DeploymentProgressSource {
 public:
  explicit DeploymentControllerProgressSource(DeploymentController& controller) : controller_(controller) {}
  engine::Listenable* listenable() override { return &controller_; }
  std::shared_ptr<const SelectedDeployment> selected() const override { return controller_.selected(); }
  std::optional<ProjectDeploymentSnapshot> forProject(const std::string& path) const override {
    return controller_.forProject(path);
  }
  std::vector<ProjectDeploymentSnapshot> snapshots() const override { return controller_.snapshots(); }
  bool busy() const override { return controller_.busy(); }
  awaitable<void> refresh() override { return controller_.refresh(); }
  awaitable<void> cancelSelected() override { return controller_.cancelSelected(); }
  void showOverview() override { controller_.showOverview(); }
  awaitable<std::shared_ptr<const PreparedDeployment>> prepare(DeploymentEnvironment environment, std::string note,
                                                               std::string projectPath, DeploymentVersion version,
                                                               bool automaticRollback, bool firstDeployment,
                                                               DeploymentOperation operation,
                                                               std::optional<std::string> sourceArtifactDigest) override {
    return controller_.prepare(environment, std::move(note), std::move(projectPath), std::move(version),
                               automaticRollback, firstDeployment, operation, std::move(sourceArtifactDigest));
  }
  awaitable<void> start(std::shared_ptr<const PreparedDeployment> prepared) override {
    return controller_.start(std::move(prepared));
  }
  std::shared_ptr<const PreparedDeployment> prepared() const override { return controller_.prepared(); }
  void discardPrepared() override { controller_.discardPrepared(); }
  awaitable<void> connect(std::string projectPath, DeploymentConfiguration configuration) override {
    return controller_.connect(std::move(projectPath), std::move(configuration));
  }
  const std::optional<std::string>& message() const override { return controller_.message(); }
  awaitable<void> resume(std::string projectPath, PendingDeployment request) override {
    return controller_.resume(std::move(projectPath), std::move(request));
  }
  awaitable<void> openHistory(std::string projectPath, DeploymentHistoryRecord record) override {
    return controller_.openHistory(std::move(projectPath), std::move(record));
  }
  std::string exportHistory() const override { return controller_.exportHistory(); }

 private:
  DeploymentController& controller_;
};

/// The detail of the selected deployment run: headline and badge, the actions, what is
/// deployed where, the four phases, the run's trace and the verified outcome. Nothing
/// without a selection. It owns only the error text of its last failed action.
class DeploymentProgress final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the view.
    DeploymentProgressSource* source = nullptr;
    /// The registered apps, for the name of an app without a snapshot.
    std::function<std::vector<ProjectEntry>()> projects{};
    /// Opens an https address in the browser; true when it did.
    ExternalUriOpener openUrl{};
    /// The production confirmation before a repeated production deployment starts; none:
    /// `showDeploymentConfirmation` over this view.
    std::function<awaitable<void>(std::shared_ptr<const PreparedDeployment>)> confirmProduction{};
    std::function<DateTime()> now = DateTime::nowUtc;
  };
  explicit DeploymentProgress(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class DeploymentProgressState final : public engine::State<DeploymentProgress> {
 public:
  DeploymentProgressState();
  ~DeploymentProgressState() override;
  void initState() override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  const std::optional<std::string>& error() const { return error_; }
  /// Runs `operation` after clearing the error text; a failure becomes the error text.
  void act(std::function<awaitable<void>()> operation);
  void repeat(bool rollback);

 private:
  struct SelectedView;

  engine::WidgetRef buildSelected(engine::BuildContext& context, const SelectedDeployment& selected);
  SelectedView viewOf(const SelectedDeployment& selected) const;
  /// The headline with its badge and actions, and the error or message above the panels.
  engine::WidgetList buildHeader(const SelectedView& view);
  engine::WidgetList buildActions(const SelectedView& view);
  static engine::WidgetRef buildMetadata(const SelectedView& view);
  static engine::WidgetRef buildPhases(const SelectedView& view);
  /// The verified result under the phases; none while the run goes on.
  static std::optional<engine::WidgetRef> outcomeAlert(const SelectedView& view);
  static engine::WidgetRef buildTrace(const SelectedView& view);
  engine::WidgetList buildFooter(const SelectedView& view);
  /// The panels in one column when narrow; side by side, filling the height, when wide.
  static engine::WidgetRef layOut(engine::WidgetList top, engine::WidgetRef metadata, engine::WidgetRef phasesPanel,
                                  engine::WidgetRef tracePanel, engine::WidgetList footer);

  std::optional<std::string> error_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<DeploymentProgressState> weak_{this};
};

}  // namespace tarvik
