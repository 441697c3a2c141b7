#pragma once

#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

namespace tarvik {

class CustomerRemoteController;
struct CustomerRemoteProject;

/// The open app's saved points, newest first, each but the current one with a revert.
/// Loads the history once when it opens. Completes when the dialog closes. The controller
/// must outlive the dialog, as for the other two.
awaitable<void> showCustomerRemoteHistory(engine::BuildContext& context, CustomerRemoteController& controller);

/// The open app's conversations; picking one selects it and closes the dialog.
awaitable<void> showCustomerRemoteConversations(engine::BuildContext& context, CustomerRemoteController& controller);

/// Deletes `project` once the user has typed its name exactly. The name is sent as typed,
/// spaces and all; the service compares it again. Closing the dialog clears the notice
/// a failed deletion left.
awaitable<void> showCustomerRemoteDeleteDialog(engine::BuildContext& context, CustomerRemoteController& controller,
                                               CustomerRemoteProject project);

}  // namespace tarvik
