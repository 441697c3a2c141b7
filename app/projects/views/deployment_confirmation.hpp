#pragma once

#include "app/projects/views/deployment_progress.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

namespace platform {
class TaskSet;
}

/// The last question before a production deployment starts: where it lands, the changed
/// files, and whether a failed health check rolls back. Unticking the rollback prepares the
/// deployment anew (a new request) before it starts. While the request is out nothing
/// closes the dialog; "취소" discards the prepared deployment.
class DeploymentConfirmation final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the dialog.
    DeploymentProgressSource* source = nullptr;
    std::shared_ptr<const PreparedDeployment> prepared;
    /// After the run was started and the dialog closed.
    std::function<void()> onShowRun{};
    std::function<void()> onClose{};
  };
  explicit DeploymentConfirmation(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class DeploymentConfirmationState final : public engine::State<DeploymentConfirmation> {
 public:
  DeploymentConfirmationState();
  ~DeploymentConfirmationState() override;
  void initState() override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  bool automaticRollback() const { return automaticRollback_; }
  bool working() const { return working_; }
  const std::optional<std::string>& error() const { return error_; }
  void setAutomaticRollback(bool on);
  void confirm();
  void cancel();

 private:
  static awaitable<void> runConfirm(platform::WeakPtr<DeploymentConfirmationState> alive,
                                    DeploymentProgressSource* source, std::shared_ptr<const PreparedDeployment> prepared,
                                    bool automaticRollback, std::function<void()> onShowRun,
                                    std::function<void()> onClose);

  bool automaticRollback_ = true;
  bool working_ = false;
  std::optional<std::string> error_;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<DeploymentConfirmationState> weak_{this};
};

/// Shows the production confirmation over `context`'s root navigator at once; a press
/// beside it does not close it. Completes when the dialog has closed.
awaitable<void> showDeploymentConfirmation(engine::BuildContext& context, DeploymentProgressSource& source,
                                           std::shared_ptr<const PreparedDeployment> prepared,
                                           std::function<void()> onShowRun = {});

}  // namespace tarvik
