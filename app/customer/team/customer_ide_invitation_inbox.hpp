#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik {

class CustomerIdeWorkspaceController;
struct CustomerInvitationsArgs;
class UnconfiguredCustomerService;
struct CustomerIdeInvitation;

/// "Admin" for an admin invitation, else "고객".
std::string customerIdeInboxRole(const CustomerIdeInvitation& invitation);

/// The invitations sent to the signed-in user's address, in any workspace, with "수락" on
/// each open one. It shows only what belongs to `userId` while that user is still signed in
/// and `allowed` holds: losing either clears the list and stops every running call from
/// changing anything. Expiry is judged at the server time the inbox was read.
class CustomerIdeInvitationInbox final : public engine::StatefulWidget {
 public:
  static constexpr const char* kJoined = "작업 공간에 참여했어요. 작업 공간 메뉴에서 선택할 수 있어요.";
  static constexpr const char* kFailed = "초대 상태를 확인하지 못했어요. 다시 확인해 주세요.";
  static constexpr const char* kSignedOut = "온라인에서 로그인 정보를 확인해 주세요.";

  struct Props {
    engine::Key key{};
    /// Must outlive the view.
    UnconfiguredCustomerService* service = nullptr;
    std::string userId{};
    std::function<std::optional<std::string>()> currentUserId{};
    std::function<bool()> allowed{};
    /// Not owned; the inbox re-evaluates itself when it notifies.
    engine::Listenable* changes = nullptr;
    /// Awaited after an accept, before the inbox is read again.
    std::function<awaitable<void>()> onAccepted{};
    std::function<void()> onClose{};
  };
  explicit CustomerIdeInvitationInbox(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// Shows the inbox in a dialog that a tap outside does not close; completes when it closes.
awaitable<void> showCustomerIdeInvitations(engine::BuildContext& context, engine::Listenable* changes,
                                           std::function<bool()> allowed, UnconfiguredCustomerService& service,
                                           std::function<std::optional<std::string>()> currentUserId,
                                           std::string userId, std::function<awaitable<void>()> onAccepted = {});

/// The inbox as the development environment opens it: for the controller's user, re-evaluated
/// on its changes, refreshing its catalogue after an accept.
awaitable<void> showCustomerIdeInvitations(engine::BuildContext& context, CustomerIdeWorkspaceController& workspaces);

/// The customer workspace's opener: its sign-in controller as the changes, no refresh.
void showCustomerInvitationsOfWorkspace(engine::BuildContext& context, const CustomerInvitationsArgs& args);

}  // namespace tarvik
