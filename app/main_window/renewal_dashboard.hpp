#pragma once

#include "app/main_window/renewal_board.hpp"
#include "app/main_window/renewal_session.hpp"
#include "app/projects/project_registry.hpp"

#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

struct RenewalShellPageArgs;

/// The tag colour of a status on the dashboard, by exact text.
engine::Color renewalDashboardStatusColor(std::string_view status);

/// The name the dashboard greets: the account's name, or "타르빅" when it is blank.
std::string renewalGreetingName(std::string_view accountName);

/// The home page: a greeting, four statistics, the sessions that wait for the user and the
/// first five apps; without apps an invitation to add or create one.
class RenewalDashboard final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::vector<RenewalSession> sessions{};
    std::vector<ProjectEntry> projects{};
    std::string accountName{};
    /// Runs the add-project dialog.
    std::function<void()> onAddProject{};
    /// Shows the new-app page.
    std::function<void()> onNewApp{};
    std::function<void()> onOpenBoard{};
    std::function<void()> onOpenApps{};
    /// Switches to the workspace on that app.
    std::function<void(const std::string& path)> onSelectProject{};
    RenewalSessionActions actions{};
  };
  explicit RenewalDashboard(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

/// The window's dashboard page builder: the dashboard over the window's inputs and
/// operations ("폴더 추가" runs the add-project dialog and shows the new-app page when the
/// user chose to build a new app by chat and the window is still there).
std::function<engine::WidgetRef(engine::BuildContext&, const RenewalShellPageArgs&)> renewalDashboardPageBuilder();

}  // namespace tarvik
