#pragma once

#include "app/shell/agent_session_start.hpp"
#include "app/shell/workbench_chat_panels.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <string>

namespace tarvik {

/// Shows the new-session dialog over the window that `home` is mounted in and completes
/// when it closed; nothing is shown when `home` is not mounted.
awaitable<void> showAdeNewSessionDialog(engine::GlobalKey home, ManagedNewSessionRequest request);

/// The managed chat view of one conversation in the workbench's chat area or code panel.
engine::WidgetRef adeManagedChatView(ManagedChatViewInputs inputs);

/// A message with one "확인" button over the window that `home` is mounted in; completes
/// when it closed.
awaitable<void> showAdeMessage(engine::GlobalKey home, std::string title, std::string text);

}  // namespace tarvik
