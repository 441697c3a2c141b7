#pragma once

#include "app/source_control/git_workspace_service.hpp"

#include <string>

namespace tarvik {

/// The fixed message shown for a failure's kind.
std::string gitFailureMessage(const GitWriteFailure& failure);

/// The title of the notice that reports a write's outcome.
std::string gitNoticeTitle(const GitWriteNotice& notice);
/// The body of that notice (before any error text of a failed notice action).
std::string gitNoticeMessage(const GitWriteNotice& notice);
/// What "명령 복사" puts on the clipboard for a failed write: "gh auth login" when a push
/// to GitHub was refused for its login, else "git status".
std::string gitNoticeCopyText(const GitWriteProblem& problem);

}  // namespace tarvik
