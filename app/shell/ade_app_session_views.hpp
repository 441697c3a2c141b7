#pragma once

#include "app/shell/agent_session_start.hpp"
#include "app/shell/workbench_chat_panels.hpp"
#include "app/views/shortcuts_dialog.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tarvik {

class BuilderSessionStore;
class ProcessLauncher;

/// Shows the new-session dialog over the window that `home` is mounted in and completes
/// when it closed; nothing is shown when `home` is not mounted.
awaitable<void> showAdeNewSessionDialog(engine::GlobalKey home, ManagedNewSessionRequest request);

/// The managed chat view of one conversation in the workbench's chat area or code panel.
engine::WidgetRef adeManagedChatView(ManagedChatViewInputs inputs);

/// The review page of a managed conversation in the main window's task slot.
engine::WidgetRef adeManagedReviewPage(ManagedReviewPageInputs inputs);

/// The builder chat of the folder's active session in the workbench's chat area; its
/// chat edits with `launcher` and applies only while `mayApply` says so.
engine::WidgetRef adeBuilderChatView(BuilderSessionStore& store, ProcessLauncher* launcher,
                                     const std::filesystem::path& folder, std::function<bool()> mayApply);

/// A message with one "확인" button over the window that `home` is mounted in; completes
/// when it closed.
awaitable<void> showAdeMessage(engine::GlobalKey home, std::string title, std::string text);

/// The main window's shortcuts as the shortcuts dialog groups them: search, settings and
/// the account menu, each with Control, in one group "전체" (this build has no native menus).
std::vector<views::TarvikShortcutsDialogGroup> adeShortcutGroups();

/// The shortcuts dialog over the window that `home` is mounted in; completes when it
/// closed, at once when `home` is not mounted.
awaitable<void> showAdeShortcuts(engine::GlobalKey home);

}  // namespace tarvik
