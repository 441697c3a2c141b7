#pragma once

#include "app/customer/records/customer_ide_workspaces.hpp"
#include "app/shell/workspace_resources.hpp"
#include "engine/widgets/framework.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::platform {
class PreferencesStore;
class TaskSet;
}

namespace tarvik {

class CustomerIdeWorkspaceController;
class UnconfiguredCustomerService;

/// What the gate screen shows; built from the team-workspace controller.
struct TeamWorkspaceGateModel {
  /// Loading or switching: the list and the create and refresh buttons are disabled.
  bool busy = false;
  bool serverAvailable = true;
  /// The list was loaded (an empty loaded list shows the empty notice).
  bool loaded = false;
  /// The role of the workspace the controller has open.
  std::optional<std::string> activeRole{};
  std::optional<std::string> error{};
  /// Shown while the server is not available; empty gives the standard notice.
  std::string serverNotice{};
  std::vector<CustomerIdeWorkspace> workspaces{};
  std::function<void()> onInvitations{};
  std::function<void(const std::string& id)> onSelect{};
  std::function<void()> onCreate{};
  std::function<void()> onRefresh{};
  std::function<void()> onSignOut{};
};

inline constexpr const char* kGateCustomerRoleNotice =
    "이 작업 공간에는 고객 권한으로 참여하고 있어요. IDE 관리 기능을 사용하려면 Admin 작업 공간을 선택해 주세요.";
inline constexpr const char* kGateServerNotice =
    "서버와 연결되지 않아 작업 공간을 불러오거나 만들 수 없어요. 연결을 확인한 뒤에도 그대로면 로그아웃하고 다시 로그인해 "
    "주세요.";
inline constexpr const char* kGateEmptyNotice = "회사·팀별로 앱 목록과 작업 기록을 관리할 작업 공간을 만들어 주세요.";

/// The label of a workspace's button: its name, " · " and its role.
std::string teamWorkspaceButtonLabel(const CustomerIdeWorkspace& workspace);

/// The screen that asks the user to pick an admin team workspace: a centred column at most
/// 560 wide with the title, the notices that apply, the received invitations, one button per
/// workspace, and create, refresh and sign-out. Only sign-out stays usable without the
/// server.
engine::WidgetRef teamWorkspaceGateScreen(TeamWorkspaceGateModel model);

/// Starts loading, on `tasks`, the workspace that `userId` selected at the last start on
/// `apiBase`, as the workspace list of that start names it: most starts open the same one
/// again. None when that list is missing or unreadable or names no admin workspace.
std::shared_ptr<WorkspacePrefetch> startWorkspacePrefetch(std::string_view apiBase, std::string_view userId,
                                                          platform::PreferencesStore& preferences,
                                                          const std::filesystem::path& applicationSupport,
                                                          platform::TaskSet& tasks);

/// The team-workspace gate of one signed-in user on one API base address. It owns that
/// user's team-workspace controller (made, initialised and disposed with the view) and shows
/// the gate screen until the controller has an admin workspace open; then it shows the
/// workspace's resources, keyed by the workspace scope and the controller's reopen counter,
/// so that another workspace, or a failed switch, rebuilds everything below from scratch.
/// Rebuilt on every change of its controller; when the offline flag turns off the list is
/// read again.
class DesktopIdeWorkspaceHost final : public engine::StatefulWidget {
 public:
  using AppBuilder = std::function<engine::WidgetRef(engine::BuildContext&, const DesktopIdeWorkspaceContext&,
                                                     CustomerIdeWorkspaceController&)>;
  /// Opens a dialog of the catalogue over the gate (invitations, creating a workspace).
  using GateDialog = std::function<void(engine::BuildContext&, CustomerIdeWorkspaceController&)>;
  struct Props {
    engine::Key key{};
    /// The cloud client's API base address text, with its final "/".
    std::string apiBase{};
    std::string userId{};
    /// Must outlive the view, as must `preferences`.
    UnconfiguredCustomerService* client = nullptr;
    std::function<std::optional<std::string>()> currentUserId{};
    std::function<bool()> serverAvailable{};
    bool offline = false;
    /// The server notice's text; none or empty gives the standard one.
    std::function<std::optional<std::string>()> noticeText{};
    WorkspaceSignOut signOut{};
    ClaimLaunchRoot claimLaunchRoot{};
    AppBuilder appBuilder{};
    platform::PreferencesStore* preferences = nullptr;
    std::filesystem::path applicationSupport{};
    /// Received invitations; the controller is refreshed by the dialog after an accept.
    GateDialog showInvitations{};
    GateDialog showCreateWorkspace{};
    /// Loads begun for this user before the view (by `startWorkspacePrefetch`): taken
    /// instead of starting them again when they are for the same workspace.
    std::shared_ptr<WorkspacePrefetch> prefetch{};
  };
  explicit DesktopIdeWorkspaceHost(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
