#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>

namespace tarvik {

class CustomerIdeMembersController;
struct CustomerIdeMember;

/// Invites people by e-mail with a role. Shown while the page says so: `onClose` clears
/// that. Its own close request is withheld while the controller is busy.
engine::WidgetRef customerIdeInviteDialog(CustomerIdeMembersController& controller, std::function<void()> onClose);

/// Asks before switching `member` off.
engine::WidgetRef customerIdeDisableDialog(CustomerIdeMembersController& controller, const CustomerIdeMember& member,
                                           std::function<void()> onClose);

/// The apps a customer member shared with the workspace; calls nothing on the service.
engine::WidgetRef customerIdeSharedAppsDialog(const CustomerIdeMember& member, std::function<void()> onClose);

}  // namespace tarvik
