#pragma once

#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <string>

namespace tarvik {

/// The dialog after a sign-out that did not finish: one primary "확인" that closes it.
awaitable<void> showSignOutFailure(engine::BuildContext& context);

/// Asks before a team-workspace change stops running agent work: "계속 작업" answers
/// false, "전환 계속" true; dismissing the dialog answers false.
awaitable<bool> confirmTeamWorkspaceChange(engine::BuildContext& context, std::string text);

/// The dialogs' content, for showing them elsewhere (keys "tarvik.shell.sign_out_failure"
/// and "tarvik.shell.workspace_change").
engine::WidgetRef signOutFailureContent(std::function<void()> onClose);
engine::WidgetRef teamWorkspaceChangeContent(std::string text, std::function<void(bool)> onAnswer);

}  // namespace tarvik
