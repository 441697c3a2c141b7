#pragma once

#include "app/main_window/renewal_session.hpp"
#include "app/projects/project_registry.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

class DeploymentController;
struct ProjectDeploymentSnapshot;

/// The views of an app's deployment and environment that the detail page places; an
/// absent one leaves the window's unavailable page in its place.
struct RenewalAppDetailViews {
  /// The deployment tab: the app's deployment panel.
  std::function<engine::WidgetRef(engine::BuildContext&, const std::string& projectPath)> deploymentPanel{};
  /// The overview's compact environment cards of the app.
  std::function<engine::WidgetRef(engine::BuildContext&, const std::string& projectPath)> deploymentCards{};
  /// The environment-variables tab over the app's folder.
  std::function<engine::WidgetRef(engine::BuildContext&, const ProjectEntry&)> environmentPage{};
  /// Opens the new-deployment dialog; `onShowRun` shows the deployments page. Without it
  /// the deploy button is disabled.
  std::function<void(engine::BuildContext&, const std::string& projectPath, std::function<void()> onShowRun)>
      showDeploymentDraft{};
};

/// The tab numbers of the detail page, as its view keys name them.
enum class RenewalAppDetailTab { overview = 0, sessions = 1, settings = 2, screens = 3, deployment = 4, environment = 5, logs = 6 };

/// Whether the production release observation is fresh and healthy: observed at most 30
/// seconds before `now` and not after it.
bool renewalAppIsLive(const std::optional<ProjectDeploymentSnapshot>& snapshot, const DateTime& now);

/// The line under the title: "<repository name> · <workflow ref>" of the app's deployment
/// connection, else the folder's name.
std::string renewalAppDetailSubtitle(const ProjectEntry& entry, const std::optional<ProjectDeploymentSnapshot>& snapshot);

/// The page of one registered app: a header with its live state and main actions, and
/// seven tabs. It owns only the selected tab and the saved-screens reload counter; keyed by
/// the app's path, so both start again for each app.
class RenewalProjectDetail final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    ProjectEntry entry;
    std::vector<RenewalSession> sessions;
    std::function<void()> onBack{};
    std::function<void()> onOpen{};
    std::function<void()> onLaunch{};
    std::function<void(const RenewalSession&)> onOpenSession{};
    std::function<void()> onShowBoard{};
    std::function<void()> onRename{};
    std::function<void()> onRemove{};
    /// The saved-screens gallery; none shows the unavailable page.
    std::function<engine::WidgetRef(engine::BuildContext&)> screens{};
    std::function<void()> onPreview{};
    /// Not owned; may be absent.
    DeploymentController* deployments = nullptr;
    std::function<void()> onShowDeployments{};
    /// The saved-screens preview beside the overview; none shows the unavailable page.
    std::function<engine::WidgetRef(engine::BuildContext&)> preview{};
    RenewalAppDetailViews views{};
    /// The current time, for the live state (UTC).
    std::function<DateTime()> now = DateTime::nowUtc;
  };
  explicit RenewalProjectDetail(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
