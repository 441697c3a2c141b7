#pragma once

#include "app/projects/operational_log_controller.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/weak_ptr.hpp"

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

namespace platform {
class TaskSet;
}

/// The connection dialog: an app and environment, the AWS profile, region, log-group ARN
/// and stream prefix, loaded from the app's log settings and proven readable by the
/// controller before they are saved.
class OperationalLogConnectionDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the dialog.
    OperationalLogController* controller = nullptr;
    std::function<void()> onClose{};
  };
  explicit OperationalLogConnectionDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class OperationalLogConnectionDialogState final : public engine::State<OperationalLogConnectionDialog> {
 public:
  OperationalLogConnectionDialogState();
  ~OperationalLogConnectionDialogState() override;
  void initState() override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  const std::optional<std::string>& chosen() const { return chosen_; }
  DeploymentEnvironment environment() const { return environment_; }
  const std::optional<std::string>& expectedRevision() const { return expectedRevision_; }
  bool loading() const { return loading_; }
  bool connecting() const { return connecting_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::string& field(int index) const { return fields_[static_cast<std::size_t>(index)]; }

  void choose(std::string path);
  void chooseEnvironment(DeploymentEnvironment environment);
  /// 0 profile, 1 region, 2 log-group ARN, 3 stream prefix.
  void setField(int index, std::string text);
  void confirm();
  void cancel();

 private:
  void load();

  std::optional<std::string> chosen_;
  DeploymentEnvironment environment_ = DeploymentEnvironment::production;
  std::array<std::string, 4> fields_;
  std::optional<std::string> expectedRevision_;
  bool loading_ = true;
  bool connecting_ = false;
  std::optional<std::string> error_;
  int loadGeneration_ = 0;
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<OperationalLogConnectionDialogState> weak_{this};
};

/// Shows the connection dialog over `context`'s root navigator at once; a press beside it
/// does not close it. Completes when it has closed.
awaitable<void> showOperationalLogConnection(engine::BuildContext& context, OperationalLogController& controller);

}  // namespace tarvik
