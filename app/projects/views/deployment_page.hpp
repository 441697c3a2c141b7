#pragma once

#include "app/projects/views/deployment_progress.hpp"
#include "engine/focus/focus_node.hpp"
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

/// Asks where to save an export with a suggested file name and writes the bytes there;
/// false when the user cancelled. Throws when the file cannot be written.
using DeploymentExportSaver = std::function<awaitable<bool>(std::string suggestedName, std::string bytes)>;

/// The deployment destination: every app's environments, failures, unresolved requests,
/// environment cards and history, or the progress view while a deployment is selected.
/// It refreshes the controller once after it appears; F5 inside it refreshes again.
class DeploymentPage final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Must outlive the page.
    DeploymentProgressSource* source = nullptr;
    /// The registered apps (missing ones included).
    std::function<std::vector<ProjectEntry>()> projects{};
    std::function<bool()> remoteAllowed{};
    std::function<void()> onSelectApp{};
    DeploymentExportSaver saveExport{};
    ExternalUriOpener openUrl{};
    std::function<DateTime()> now = DateTime::nowUtc;
  };
  explicit DeploymentPage(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class DeploymentPageState final : public engine::State<DeploymentPage> {
 public:
  DeploymentPageState();
  ~DeploymentPageState() override;
  void initState() override;
  void didUpdateWidget(const DeploymentPage& oldWidget) override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  const std::optional<std::string>& error() const { return error_; }
  const std::string& filter() const { return filter_; }
  /// Runs `operation` after clearing the page error; a failure becomes the page error.
  void action(std::function<awaitable<void>()> operation);
  void refresh();

 private:
  void refreshAfterFrame();
  engine::WidgetRef buildOverview(engine::BuildContext& context);
  struct OverviewView;
  OverviewView overviewOf();
  engine::WidgetRef buildOverviewHeader(const OverviewView& view);
  void appendOverviewAlerts(const OverviewView& view, engine::WidgetList& column);
  void appendOverviewBody(const OverviewView& view, double height, engine::WidgetList& column);

  std::optional<std::string> error_;
  std::string filter_ = "all";
  engine::FocusNode keys_{"deployment.page.keys"};
  std::unique_ptr<platform::TaskSet> tasks_;
  platform::WeakPtrFactory<DeploymentPageState> weak_{this};
};

}  // namespace tarvik
