#pragma once

#include "platform/async/awaitable.hpp"

#include "engine/widgets/framework.hpp"

#include <string>

namespace tarvik {

/// What a yes-or-no question of the customer editors says.
struct CustomerEditorQuestion {
  std::string title{};
  std::string body{};
  std::string no{};
  std::string yes{};
  bool yesPrimary = false;
  bool yesDanger = false;
};

/// Asks `question` in a modal customer dialog 520 wide (buttons "editor.dialog.no" and
/// "editor.dialog.yes"); dismissing it is a no.
awaitable<bool> confirmInCustomerEditor(engine::BuildContext& context, CustomerEditorQuestion question);

/// Asks whether to delete a conversation from the list ("삭제" answers yes).
awaitable<bool> confirmCustomerConversationDelete(engine::BuildContext& context);

}  // namespace tarvik
