#pragma once

#include "app/projects/project_registry.hpp"
#include "app/run/preview/tarvik_preview_web_view.hpp"
#include "app/shell/explorer_file_actions.hpp"
#include "app/shell/workbench_chat_panels.hpp"
#include "app/shell/workbench_layout.hpp"
#include "app/shell/workbench_updates.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::platform {
class Clock;
class PreferencesStore;
class TaskSet;
}  // namespace tarvik::platform

namespace tarvik::platform::webview {
class WebViewFactory;
}

namespace tarvik {

class AppExitRequest;
class BuilderSessionStore;
class ContractRegistry;
class DesktopNotifications;
class ManagedWorkspaceSessions;

/// What the owner gives the workbench of one folder.
struct WorkbenchProps {
  engine::Key key{};
  boost::asio::any_io_executor executor{};
  /// Must outlive the workbench, as must `contracts` and `preferences`.
  platform::Clock* clock = nullptr;
  std::optional<std::filesystem::path> folder{};
  /// Source of the launcher, the diagnostics sink and the semantic-token sink.
  ContractRegistry* contracts = nullptr;
  platform::PreferencesStore* preferences = nullptr;
  TarvikShellMode initialMode = TarvikShellMode::code;
  /// Names of the managed agent conversations that count as running when closing.
  std::function<std::vector<std::string>()> managedSessionNames{};
  /// Whether local work is allowed now; unset means always.
  std::function<bool()> localWorkAllowed{};
  std::function<void()> openFolder{};
  /// Absent when the owner gives no close.
  std::function<void()> closeFolder{};
  /// Asks the platform to exit; the request comes back through `didRequestAppExit`.
  /// Unset, the quit command goes to `exitRequest`.
  std::function<void()> requestExit{};
  /// The platform's exit request (the window's close and the quit command); while the
  /// workbench is shown it answers it. Must outlive the workbench.
  AppExitRequest* exitRequest = nullptr;
  /// The owner's tasks for the closes that go on after the workbench (its search's, its
  /// language server's and watcher's stops); they run to their end. Must outlive the
  /// workbench's `dispose`. None: the workbench's own.
  platform::TaskSet* closes = nullptr;
  /// Closes the app's own features before quitting.
  std::function<awaitable<void>()> closeAppFeatures{};
  /// Whether the folder's repository is trusted; by default the trust store is asked.
  std::function<awaitable<bool>(std::filesystem::path)> isTrusted{};
  ExplorerFileActions::PickFiles pickFiles{};
  /// The updater's dialog and version label; empty until the updater fills them.
  WorkbenchUpdates updates{};
  /// Makes the live preview's web views (must outlive the workbench) and shows their
  /// pages; without a factory the preview region is a labelled placeholder.
  platform::webview::WebViewFactory* webViewFactory = nullptr;
  PreviewSurfaceBuilder previewSurface{};
  /// What the settings page shows beyond the workbench's own stores. `notifications`
  /// must outlive the workbench.
  DesktopNotifications* notifications = nullptr;
  engine::WidgetRef accountSettings{};
  engine::WidgetRef agentSettings{};
  engine::WidgetRef sandboxSettings{};
  engine::WidgetRef trustSettings{};
  /// The bottom pane's verification tab; empty without one.
  engine::WidgetRef verificationPane{};
  AboutSection::OpenAddress openAddress{};
  /// The application state's managed agent sessions; null while they do not exist.
  std::function<ManagedWorkspaceSessions*()> managedSessions{};
  /// Whether a managed conversation may start now; unset means never.
  std::function<bool()> managedStartAllowed{};
  /// Start a managed conversation from the chat area, or from the code panel with the
  /// current editor context.
  std::function<void()> startManagedFromChat{};
  std::function<void()> startManagedFromCodePanel{};
  /// The chat views; without them their places show a placeholder.
  WorkbenchChatPanels::ManagedChatBuilder managedChat{};
  WorkbenchChatPanels::BuilderChatBuilder builderChat{};
  /// The review page of a managed conversation, opened in the main window's task slot
  /// when a task slot is above the workbench; unset, the chat view shows it itself.
  WorkbenchChatPanels::ReviewPageBuilder managedReviewPage{};
  /// The registered project's name for the folder.
  std::function<std::optional<std::string>()> projectName{};
  /// The id of the folder's active builder session.
  std::function<std::optional<std::string>()> activeBuilderSessionId{};
  /// The registered projects in the registry's order, for the project menu and the
  /// folder's display name.
  std::vector<ProjectEntry> projects{};
  /// Switches to a project chosen in the project menu; unset, choosing does nothing.
  /// Adding a project goes to `openFolder`.
  std::function<void(std::string path)> pickProject{};
  /// Hears every change of the sidebar's collapsed flag.
  std::function<void(bool collapsed)> sidebarCollapsedChanged{};
  /// The workspace's builder sessions, listed in the chat sidebar; must outlive the
  /// workbench. Null: the sidebar lists no conversations.
  BuilderSessionStore* builderSessions = nullptr;
};

}  // namespace tarvik
