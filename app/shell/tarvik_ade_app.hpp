#pragma once

#include "app/cloud/customer_records.hpp"
#include "app/run/preview/tarvik_preview_web_view.hpp"
#include "app/shell/workbench_updates.hpp"
#include "app/shell/workspace_resources.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <filesystem>
#include <functional>
#include <optional>

namespace tarvik::platform {
class Clock;
class PreferencesStore;
class TaskSet;
}  // namespace tarvik::platform

namespace tarvik {

class AppExitRequest;
class ContractRegistry;
class CustomerIdeWorkspaceController;
class DesktopNotifications;
class IdeAiClient;

/// The development environment of one signed-in admin in one team workspace: the
/// application state with its one open folder, the workbench on that folder (a new one for
/// every folder) and the main window around it with the window's own pages. Pages that are
/// not part of this program show the window's unavailable page. It owns the app-wide
/// features (agent team, builder sessions, managed agent sessions, trust store) and ends
/// them when it goes.
class TarvikAdeApp final : public engine::StatefulWidget {
 public:
  using PickFolder =
      std::function<awaitable<std::optional<std::filesystem::path>>(std::optional<std::filesystem::path> start)>;

  struct Props {
    engine::Key key{};
    boost::asio::any_io_executor executor{};
    /// Must outlive the view, as must every other pointer here.
    platform::Clock* clock = nullptr;
    /// The workspace's registry, first folder and stores (owned by the chain above).
    DesktopIdeWorkspaceContext context{};
    /// The launcher, vault and editor sinks. Shared with work the folder's services leave
    /// running after the view went away (stopping a language server, say), so it must
    /// outlive the view and that work: the module owns it for the whole run.
    ContractRegistry* contracts = nullptr;
    platform::PreferencesStore* preferences = nullptr;
    CustomerAccount account{};
    /// Signs out; answers whether the sign-out completed.
    std::function<awaitable<bool>()> signOut{};
    CustomerIdeWorkspaceController* workspaces = nullptr;
    /// The account was restored without the server.
    bool offline = false;
    DesktopNotifications* notifications = nullptr;
    AppExitRequest* exitRequest = nullptr;
    /// The managed agents' model; none: no managed sessions start.
    IdeAiClient* ideAi = nullptr;
    /// The update dialog and version label of the workbench and the settings.
    WorkbenchUpdates updates{};
    /// Lets the user choose a folder; by default the system's folder dialog.
    PickFolder pickFolder{};
    /// The live preview's web views and how their pages show; handed to every workbench.
    platform::webview::WebViewFactory* webViewFactory = nullptr;
    PreviewSurfaceBuilder previewSurface{};
    /// Whether the window can be seen (the resource monitor samples only then); none:
    /// always.
    engine::ValueListenable<bool>* windowVisibility = nullptr;
    /// The tasks of whoever shows the app, which outlive it: the stops the app starts as it
    /// goes (its managed sessions', agent team's, store screenshots' and workbench's) run
    /// there to their end. None: the app's own.
    platform::TaskSet* closes = nullptr;
    /// Once: what the window should say at start (a launch folder that was not there).
    std::function<std::optional<std::string>()> claimLaunchNotice{};
  };
  /// The window's title.
  static constexpr const char* kTitle = "Tarvik IDE";

  explicit TarvikAdeApp(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The greeting name of the account line: the display name unless it is blank, else the
/// business name.
std::string adeGreetingName(const CustomerAccount& account);

}  // namespace tarvik
