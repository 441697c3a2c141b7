// The application module's entry point, which the engine calls once the window exists.

#include "app/agent_team/agent_resource_visibility.hpp"
#include "app/cloud/cloud_json.hpp"
#include "app/cloud/customer_api_client.hpp"
#include "app/cloud/customer_controller.hpp"
#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "app/cloud/open_customer_url.hpp"
#include "app/cloud/workspace/customer_auth_gate.hpp"
#include "app/cloud/workspace/customer_session_scope.hpp"
#include "app/cloud/workspace/customer_text.hpp"
#include "app/contracts/contract_registry.hpp"
#include "app/contracts/ide_ai_client.hpp"
#include "app/customer/account/customer_account_pages.hpp"
#include "app/customer/account/customer_file_dialogs.hpp"
#include "app/customer/apps/customer_apps_pages.hpp"
#include "app/customer/apps/customer_knowledge_page.hpp"
#include "app/customer/apps/customer_projects.hpp"
#include "app/customer/apps/remote/customer_remote_workspace.hpp"
#include "app/customer/editor/customer_base_editor.hpp"
#include "app/customer/editor/customer_base_start.hpp"
#include "app/customer/editor/customer_editor.hpp"
#include "app/customer/guest/customer_guest_pages.hpp"
#include "app/customer/team/customer_ide_invitation_inbox.hpp"
#include "app/customer/team/customer_ide_workspace_menu.hpp"
#include "app/run/preview/tarvik_preview_web_view.hpp"
#include "app/settings/desktop_notifications.hpp"
#include "app/settings/notification_bus_handler.hpp"
#include "app/settings/notification_settings_store.hpp"
#include "app/shell/app_exit_request.hpp"
#include "app/shell/desktop_bindings.hpp"
#include "app/shell/desktop_export_savers.hpp"
#include "app/shell/desktop_ide_ai_transport.hpp"
#include "app/shell/launch_folder.hpp"
#include "app/shell/legacy_ai_data_cleanup.hpp"
#include "app/shell/native_app_menu.hpp"
#include "app/shell/tarvik_ade_app.hpp"
#include "app/shell/team_workspace_gate.hpp"
#include "app/toolchain/credential_vault.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/updater/ferrow/ferrow_controller.hpp"
#include "app/updater/ferrow/method_channel_ferrow.hpp"
#include "app/updater/update_app/tarvik_update_dialog.hpp"
#include "app/updater/update_app/tarvik_update_service.hpp"
#include "app/views/pellant/pellant_dispatcher.hpp"
#include "app/views/tarvik_icons.hpp"
#include "engine/embedding/engine.hpp"
#include "engine/embedding/method_channel.hpp"
#include "engine/webview/web_view.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/settle.hpp"
#include "platform/async/task_set.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/log.hpp"
#include "platform/net/http_client.hpp"
#include "platform/paths/xdg.hpp"
#include "platform/prefs/preferences_store.hpp"
#include "platform/webview/chromium_web_view.hpp"
#include "runner/app_link_stream.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/url/parse.hpp>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

namespace {

/// The customer account export's save dialog: the file-drop plug-in's.
class CustomerExportDialog final : public tarvik::SaveFileDialog {
 public:
  tarvik::awaitable<std::optional<std::filesystem::path>> chooseSavePath(tarvik::SaveDialogRequest request) override {
    auto path = co_await tarvik::pickCustomerSaveLocation(std::move(request.suggestedName));
    co_return path;
  }
};

tarvik::awaitable<std::optional<std::string>> saveCustomerAccountExport(std::string text) {
  CustomerExportDialog dialog;
  auto saved = co_await tarvik::saveDesktopAccountExport(dialog, std::move(text));
  co_return saved;
}

/// The one headless browser behind every web view of the run, made when the first page is
/// asked for: a run that shows no page starts none. Ending it ends the browser; pages left
/// then fail as after the browser went away.
class ProcessWebViews final : public tarvik::platform::webview::WebViewFactory {
 public:
  explicit ProcessWebViews(boost::asio::any_io_executor executor) : executor_(std::move(executor)) {}

  std::unique_ptr<tarvik::platform::webview::WebViewController> createController() override {
    if (!browser_) browser_ = tarvik::platform::webview::makeChromiumWebViewFactory(executor_);
    return browser_->createController();
  }

 private:
  boost::asio::any_io_executor executor_;
  std::unique_ptr<tarvik::platform::webview::WebViewFactory> browser_;
};

/// How a web view's page shows: the engine's web view filling the box it is given.
tarvik::engine::WidgetRef webPageSurface(tarvik::platform::webview::WebViewController& controller) {
  return tarvik::engine::WebView({.controller = &controller});
}

/// The cloud service as the environment names it: TARVIK_CLOUD_API, the API's address, and
/// optionally TARVIK_CLOUD_WEB, its web pages' origin. Without a usable address, `problem`
/// says in the user's words what is wrong and what to do, and `errorLine` says it on
/// standard error.
struct CloudSetting {
  std::optional<std::string> api;
  std::optional<std::string> webOrigin;
  std::string problem;
  std::string errorLine;
};

std::string withTrailingSlash(std::string address) {
  if (address.empty() || address.back() != '/') address += '/';
  return address;
}

/// What the program says of an address in `variable` it cannot use; `done` is what the user
/// does with the variable before starting the program again.
void refuseAddress(CloudSetting& setting, const std::string& variable, const char* address, const std::string& done) {
  const std::string shown = tarvik::customerAddressForDisplay(address);
  setting.problem = variable + "의 주소 “" + shown +
                    "”는 쓸 수 없어요. https 주소를, 이 컴퓨터의 서비스라면 http://127.0.0.1 또는 "
                    "http://localhost 주소를 " + done + " 뒤 프로그램을 다시 시작해 주세요.";
  setting.errorLine = "tarvik: " + variable + " 의 주소 " + shown +
                      " 는 쓸 수 없습니다 — https 주소, 또는 이 컴퓨터의 http://127.0.0.1 · http://localhost 주소여야 합니다";
}

CloudSetting readCloudSetting() {
  CloudSetting setting;
  const char* api = std::getenv("TARVIK_CLOUD_API");
  if (!api || !*api) {
    setting.problem = "TARVIK_CLOUD_API에 클라우드 서비스 주소가 없어요. 주소를 설정한 뒤 프로그램을 다시 시작해 주세요.";
    setting.errorLine = "tarvik: TARVIK_CLOUD_API 가 설정되지 않았습니다 — 클라우드 서비스 없이 시작합니다";
    return setting;
  }
  if (!tarvik::customerApiAddressAllowed(api)) {
    refuseAddress(setting, "TARVIK_CLOUD_API", api, "설정한");
    return setting;
  }
  if (const char* web = std::getenv("TARVIK_CLOUD_WEB"); web && *web) {
    if (!tarvik::customerApiAddressAllowed(web)) {
      refuseAddress(setting, "TARVIK_CLOUD_WEB", web, "설정하거나 비워 둔");
      return setting;
    }
    setting.webOrigin = withTrailingSlash(web);
  }
  setting.api = withTrailingSlash(api);
  return setting;
}

/// The web origin a cloud on this machine names for itself; none when it names none. A
/// local cloud may serve its pages on any port, so its address alone does not tell.
tarvik::awaitable<std::optional<std::string>> askWebOrigin(tarvik::platform::HttpClient& http, std::string api) {
  using namespace tarvik;
  platform::HttpRequest request;
  request.url = api + "customerWeb/origin";
  request.headers.push_back({"Content-Type", "application/json; charset=utf-8"});
  request.body = platform::SecretString(std::string("{}"));
  request.timeout = std::chrono::seconds(3);
  std::optional<std::string> origin;
  try {
    platform::HttpResponse reply = co_await http.send(std::move(request));
    if (reply.status == 200) {
      if (auto body = parseCustomerJson(reply.body.view()); body && body->is_object()) {
        if (auto named = jsonText(*body, "webOrigin"); named && customerApiAddressAllowed(*named)) {
          origin = withTrailingSlash(*named);
        }
      }
    }
  } catch (const platform::HttpClientError& error) {
    platform::logWarning("tarvik.module", std::string("the cloud did not name its web origin: ") + error.what());
  } catch (const platform::HttpTimeoutError& error) {
    // A busy or stuck cloud: the address rule gives the origin, and the start goes on.
    platform::logWarning("tarvik.module", std::string("the cloud did not name its web origin: ") + error.what());
  }
  co_return origin;
}

/// The module's state that lives as long as the engine: it goes with the engine's
/// plug-ins, before the messenger it uses.
class ModuleState final : public tarvik::engine::Plugin {
 public:
  explicit ModuleState(tarvik::engine::Engine& engine)
      : clock(engine.loop().context()),
        links(engine.appMessenger()),
        notificationBus(engine.loop().executor(), clock, engine.messenger()),
        launcher(std::make_shared<tarvik::ToolchainProcessLauncher>(engine.loop().executor(),
                                                                    tarvik::ToolchainProcessLauncher::Options{})),
        preferences(openPreferences(engine)),
        notificationPlatform(engine.appMessenger()),
        notifications(makeNotifications()),
        legacyCleanup(preferences ? tarvik::createDesktopLegacyAiCleanup(*preferences) : nullptr),
        ferrow(engine.appMessenger()),
        updateHttp(engine.loop().executor(), clock, updateHttpOptions()),
        updates(makeUpdates(engine)),
        contracts(processContracts(engine.loop())),
        lastingClock(&processClock(engine.loop())),
        exitChannel(engine.appMessenger(), kAppExitChannel),
        exitRequest(engine.loop().executor(), [this] { exitChannel.invokeMethod("exit"); }),
        engine_(engine),
        webViews(engine.loop().executor()),
        tasks(engine.loop().executor(), "tarvik.module") {
    // The file dialogs and drops from other programs go through the file-drop plug-in.
    tarvik::pellant::PellantDispatcher::instance().attach(engine.appMessenger());
    // The window's close button asks here; the open workbench answers after asking about
    // unsaved edits and running sessions, and only its yes closes the window.
    exitChannel.setMethodCallHandler([this](const tarvik::engine::MethodCall& call, tarvik::engine::MethodResult result) {
      if (call.method != "requestAppExit") {
        result.notImplemented();
        return;
      }
      result.success();
      exitRequest.request();
    });
  }

  static constexpr const char* kAppExitChannel = "tarvik/app_exit";

  // The window's views point at the services above: they go first, and with them the
  // development environment's folders, which start stopping their services now.
  ~ModuleState() override {
    if (tarvik::engine::AppView* view = engine_.view()) {
      view->setRoot(tarvik::engine::SizedBox({}));
      view->binding().drawFrame();
    }
    tarvik::pellant::PellantDispatcher::instance().detach();
  }

  tarvik::platform::SystemClock clock;
  tarvik::runner::AppLinkStream links;
  // The native side of the desktop notifications channel.
  tarvik::NotificationBusHandler notificationBus;
  std::shared_ptr<tarvik::ToolchainProcessLauncher> launcher;
  // The program's preferences; none when the file cannot be read at all.
  std::unique_ptr<tarvik::platform::PreferencesStore> preferences;
  tarvik::NativeDesktopNotificationPlatform notificationPlatform;
  // Shared with the cloud client's usage-limit hook, which may outlive this state.
  std::shared_ptr<tarvik::DesktopNotifications> notifications;
  std::unique_ptr<tarvik::LegacyAiDataCleanup> legacyCleanup;
  tarvik::MethodChannelFerrow ferrow;
  tarvik::platform::HttpClient updateHttp;
  std::unique_ptr<tarvik::TarvikUpdateService> updates;
  // Made by `connectCloud`, once the web origin is known. Shared with the gate (the window's
  // view outlives this state); its stores hold the vault.
  std::shared_ptr<tarvik::CustomerServerService> client;
  std::unique_ptr<tarvik::DesktopIdeAiTransport> ideAiTransport;
  std::unique_ptr<tarvik::IdeAiClient> ideAi;
  // Without a usable cloud address: the service that fails every call, and why.
  std::shared_ptr<tarvik::UnconfiguredCustomerService> unconfigured;
  std::string unavailableDetail;
  // The development environment's launcher, vault and editor sinks, for the whole process:
  // a folder's services finish stopping after the window's view went away, which happens
  // after this state is gone.
  tarvik::ContractRegistry* contracts;
  tarvik::platform::SystemClock* lastingClock;
  // The folder named on the command line, until the first workspace chain claims it.
  std::shared_ptr<tarvik::LaunchFolderSlot> launchFolder;
  // The loads of the last start's workspace, begun while the cloud confirms the session;
  // the first workspace host takes them.
  std::shared_ptr<tarvik::WorkspacePrefetch> workspacePrefetch;
  // The program's end: the runner asks on this channel when the window's close button is
  // pressed, and closes the window when told "exit".
  tarvik::engine::MethodChannel exitChannel;
  tarvik::AppExitRequest exitRequest;

 private:
  static tarvik::ContractRegistry* processContracts(tarvik::platform::EventLoop& loop) {
    static auto* contracts = tarvik::registerContracts(tarvik::createDesktopLauncher(loop.executor(), processClock(loop)),
                                                       tarvik::OsCredentialVault::desktop())
                                 .release();
    return contracts;
  }

 public:
  /// The clock of what may still run after this state went (a folder's services stopping):
  /// made once and never destroyed.
  static tarvik::platform::SystemClock& processClock(tarvik::platform::EventLoop& loop) {
    static auto* clock = new tarvik::platform::SystemClock(loop.context());
    return *clock;
  }

 private:
  tarvik::engine::Engine& engine_;

 public:
  // Whether the window can be seen, for the resource monitor; follows the window's events.
  std::unique_ptr<tarvik::ResourceWindowVisibility> windowVisibility;
  // Declared after the services: it goes first of them, once the destructor has taken down
  // the window's views and with them their pages.
  ProcessWebViews webViews;
  // What the module starts for the program: the start's steps, the dialogs of the app menu
  // and the sign-out, and the stops a development environment starts as it goes (another
  // workspace or user shown), which run to their end. Declared last, so it stops the rest
  // before any service they use goes.
  tarvik::platform::TaskSet tasks;
  tarvik::platform::WeakPtrFactory<ModuleState> weak{this};

 private:
  static std::unique_ptr<tarvik::platform::PreferencesStore> openPreferences(tarvik::engine::Engine& engine) {
    using namespace tarvik;
    try {
      return platform::PreferencesStore::openBlocking(engine.loop().executor(), platform::PreferencesStore::defaultPath());
    } catch (const std::exception& error) {
      platform::logError("tarvik.module", std::string("preferences unreadable: ") + error.what());
      return nullptr;
    }
  }

  /// The updater's configuration: the build's, or in builds made for testing, a local feed
  /// named by TARVIK_UPDATE_FEED_URL, TARVIK_UPDATE_KEY_ID and TARVIK_UPDATE_PUBLIC_KEY.
  static tarvik::TarvikUpdateConfig updateConfig() {
    tarvik::TarvikUpdateConfig config = tarvik::TarvikUpdateConfig::builtIn();
#ifdef TARVIK_UPDATE_LOCAL_FEED
    const char* feed = std::getenv("TARVIK_UPDATE_FEED_URL");
    const char* keyId = std::getenv("TARVIK_UPDATE_KEY_ID");
    const char* key = std::getenv("TARVIK_UPDATE_PUBLIC_KEY");
    if (feed && *feed && keyId && *keyId && key && *key) {
      config.feedUrl = feed;
      config.releasePublicKeys = {{keyId, key}};
    }
#endif
    return config;
  }

  /// In builds made for testing, TARVIK_UPDATE_AUTHORITY names a PEM file of one more
  /// authority the local feed's certificate comes from.
  static tarvik::platform::HttpClientOptions updateHttpOptions() {
    tarvik::platform::HttpClientOptions options;
#ifdef TARVIK_UPDATE_LOCAL_FEED
    if (const char* path = std::getenv("TARVIK_UPDATE_AUTHORITY"); path && *path) {
      std::ifstream in(path, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      options.extraCertificateAuthorities = text.str();
    }
#endif
    return options;
  }

  std::unique_ptr<tarvik::TarvikUpdateService> makeUpdates(tarvik::engine::Engine& engine) {
    using namespace tarvik;
    TarvikUpdateServiceDependencies dependencies{
        .executor = engine.loop().executor(),
        .platform = &ferrow,
        .preferences = preferences.get(),
        .clientEnvironment = {.http = &updateHttp, .clock = &clock},
        .externalUrlLauncher = [launcher = launcher](std::string url) {
          return defaultExternalUrlLauncher(*launcher, std::move(url));
        },
        .now =
            [] { return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()); },
    };
    return std::make_unique<TarvikUpdateService>(updateConfig(), DesktopPlatform::linuxDesktop, std::move(dependencies));
  }

  std::shared_ptr<tarvik::DesktopNotifications> makeNotifications() {
    if (!preferences) return nullptr;
    return std::make_shared<tarvik::DesktopNotifications>(tarvik::NotificationSettingsStore(*preferences),
                                                          notificationPlatform, clock);
  }

 public:
  /// The cloud client for `setting`, with the session store whose read `startCloud` began,
  /// or the unconfigured service when it has no address.
  void connectCloud(CloudSetting setting, std::shared_ptr<tarvik::CredentialVault> vault,
                    std::unique_ptr<tarvik::CustomerSessionStore> sessionStore) {
    using namespace tarvik;
    if (!setting.api) {
      std::cerr << setting.errorLine << std::endl;
      unconfigured = std::make_shared<UnconfiguredCustomerService>();
      unavailableDetail = std::move(setting.problem);
      return;
    }
    client = makeClient(*setting.api, std::move(setting.webOrigin), std::move(vault), std::move(sessionStore));
    ideAiTransport = std::make_unique<DesktopIdeAiTransport>(*client);
    ideAi = std::make_unique<IdeAiClient>(*ideAiTransport);
  }

 private:
  std::shared_ptr<tarvik::CustomerServerService> makeClient(std::string api, std::optional<std::string> webOrigin,
                                                            std::shared_ptr<tarvik::CredentialVault> vault,
                                                            std::unique_ptr<tarvik::CustomerSessionStore> sessionStore) {
    using namespace tarvik;
    tarvik::engine::Engine& engine = engine_;
    CustomerServiceEnvironment environment;
    environment.executor = engine.loop().executor();
    environment.clock = &clock;
    // One attention, whatever the number of reports: the notifications take repeats as one.
    auto usageLimitReached = [self = weak.weak()] {
      if (!self || !self->notifications) return;
      self->tasks.spawn(emitUsageLimit(self->notifications));
    };
    std::shared_ptr<CustomerServerService> service =
        createDesktopCustomerService(std::move(environment), std::move(api), std::move(usageLimitReached),
                                     std::move(vault), std::move(webOrigin), std::move(sessionStore));
    if (service) service->setAccountExportSaver(saveCustomerAccountExport);
    return service;
  }

  static tarvik::awaitable<void> emitUsageLimit(std::shared_ptr<tarvik::DesktopNotifications> notifications) {
    co_await notifications->emit({.id = "ai-usage-limit",
                                  .kind = tarvik::DesktopAttentionKind::limit,
                                  .title = "AI 사용 한도에 닿았어요",
                                  .body = "앱에서 사용 한도를 확인한 뒤 작업을 이어갈 수 있어요."});
  }
};

/// The customer's app previews: the live web preview of an address, over the run's browser.
/// Only an https address, or http on a loopback host, is opened; any other shows the
/// waiting text, and is logged once (without the address, which may carry credentials).
tarvik::CustomerPreviewBuilder customerWebPreviews(ModuleState* state) {
  using namespace tarvik;
  auto refused = std::make_shared<std::set<std::size_t>>();
  return [state, refused](const std::string& url, int reload) -> engine::WidgetRef {
    if (!customerPreviewAddressAllowed(url)) {
      if (refused->insert(std::hash<std::string>{}(url)).second) {
        platform::logWarning("tarvik.module", "a preview address was refused: only https, or http on a loopback host, is opened");
      }
      return engine::Center({.child = customerText("미리보기를 준비하고 있어요", {.color = engine::Color{0xFF90959Bu}, .size = 14})});
    }
    return TarvikPreviewWebView(
        {.url = url, .reloadGeneration = reload, .factory = &state->webViews, .surface = webPageSurface});
  };
}

tarvik::awaitable<void> disposeClient(std::shared_ptr<tarvik::CustomerServerService> client) {
  co_await client->dispose();
}

/// The update dialog and version label of the development environment, warning of the
/// open folder's unsaved documents and running sessions.
tarvik::WorkbenchUpdates workbenchUpdates(ModuleState* state) {
  using namespace tarvik;
  TarvikUpdateService* updates = state->updates.get();
  if (!updates) return {};
  return {.showDialog =
              [state, updates](engine::BuildContext& context, UpdateDialogCounts counts) {
                state->tasks.spawn(showTarvikUpdateDialog(context, *updates, counts.unsavedDocuments,
                                                          {.runningSessionCount = counts.runningSessions}));
              },
          .versionLabel = [updates] { return updates->currentVersionLabel(); }};
}

tarvik::awaitable<void> signOutOfGate(tarvik::CustomerAuthGate::SignOut signOut) { co_await signOut(std::nullopt); }

/// The development environment of a signed-in admin: the team-workspace gate of the user on
/// the cloud's address (rebuilt for another user or address), and below it the workspace's
/// resources and the application.
tarvik::engine::WidgetRef developmentEnvironment(ModuleState* state, boost::asio::any_io_executor executor,
                                                 tarvik::CustomerAccount account,
                                                 tarvik::CustomerAuthGate::SignOut signOut) {
  using namespace tarvik;
  return engine::Builder({.builder = [state, executor, account = std::move(account),
                                      signOut = std::move(signOut)](engine::BuildContext& context) -> engine::WidgetRef {
    CustomerController* controller = CustomerSessionScope::maybeOf(context);
    CustomerServerService* client = state->client.get();
    std::optional<std::string> userId = controller ? controller->userId() : std::nullopt;
    if (!userId) userId = client->authenticatedUserId();
    if (!userId || !state->preferences) return engine::SizedBox({});
    const bool offline = controller ? controller->reauthenticationRequired() ||
                                          (controller->snapshot() && controller->snapshot()->offline)
                                    : false;
    auto currentUserId = [controller, client]() -> std::optional<std::string> {
      if (controller && controller->userId()) return controller->userId();
      return client->authenticatedUserId();
    };
    std::string apiBase = client->apiBaseAddress();
    return DesktopIdeWorkspaceHost({
        .key = engine::ValueKey(workspaceHostKey(apiBase, *userId)),
        .apiBase = apiBase,
        .userId = *userId,
        .client = client,
        .currentUserId = currentUserId,
        .serverAvailable = [controller, offline] { return controller ? controller->canUseServer() : !offline; },
        .offline = offline,
        .noticeText = [controller]() -> std::optional<std::string> {
          return controller ? controller->message() : std::nullopt;
        },
        .signOut = [state, signOut] { state->tasks.spawn(signOutOfGate(signOut)); },
        .claimLaunchRoot = [slot = state->launchFolder] { return slot ? slot->claim() : std::nullopt; },
        .appBuilder = [state, executor, account, signOut, offline](engine::BuildContext& context,
                                                                   const DesktopIdeWorkspaceContext& workspace,
                                                                   CustomerIdeWorkspaceController& workspaces) {
          (void)context;
          return TarvikAdeApp({.key = engine::ValueKey(workspace.scope),
                               .executor = executor,
                               .clock = state->lastingClock,
                               .context = workspace,
                               .contracts = state->contracts,
                               .preferences = state->preferences.get(),
                               .account = account,
                               .signOut = [signOut] { return signOut(std::nullopt); },
                               .workspaces = &workspaces,
                               .offline = offline,
                               .notifications = state->notifications.get(),
                               .exitRequest = &state->exitRequest,
                               .ideAi = state->ideAi.get(),
                               .updates = workbenchUpdates(state),
                               .webViewFactory = &state->webViews,
                               .previewSurface = webPageSurface,
                               .windowVisibility = state->windowVisibility.get(),
                               .closes = &state->tasks,
                               .claimLaunchNotice = [slot = state->launchFolder] {
                                 return slot ? slot->claimNotice() : std::nullopt;
                               }});
        },
        .preferences = state->preferences.get(),
        .applicationSupport = platform::applicationSupportDirectory(),
        .showInvitations = [state](engine::BuildContext& gate, CustomerIdeWorkspaceController& workspaces) {
          state->tasks.spawn(showCustomerIdeInvitations(gate, workspaces));
        },
        .showCreateWorkspace = [state](engine::BuildContext& gate, CustomerIdeWorkspaceController& workspaces) {
          state->tasks.spawn(showCreateIdeWorkspace(gate, workspaces));
        },
        .prefetch = std::exchange(state->workspacePrefetch, nullptr)});
  }});
}

/// The gate, shown once the folder named on the command line is known.
tarvik::awaitable<void> showGate(tarvik::engine::Engine* engine, ModuleState* state) {
  using namespace tarvik;
  const auto arguments = withoutLinkArguments(engine->project().entrypointArguments);
  auto missing = std::make_shared<std::optional<std::filesystem::path>>();
  auto folder = co_await resolveLaunchWorkspace(
      arguments, []() -> awaitable<std::optional<std::filesystem::path>> { co_return std::nullopt; },
      [missing](const std::filesystem::path& path) {
        std::cerr << missingLaunchFolderLine(path) << std::endl;
        *missing = path;
      });
  state->launchFolder = std::make_shared<LaunchFolderSlot>(std::move(folder), std::move(*missing));
  engine::AppView* view = engine->view();
  if (!view) co_return;
  state->windowVisibility = std::make_unique<ResourceWindowVisibility>(*view);
  TarvikUpdateService* updates = state->updates.get();
  ToolchainProcessLauncher* launcher = state->launcher.get();
  std::shared_ptr<CustomerServerService> client = state->client;
  // The customer's update dialog has no documents and no sessions to warn of.
  auto showCustomerUpdates = [state, updates](engine::BuildContext& context) {
    state->tasks.spawn(showTarvikUpdateDialog(context, *updates, [] { return 0; }));
  };
  UnconfiguredCustomerService* service = client ? client.get() : state->unconfigured.get();
  view->setRoot(CustomerAuthGate({.client = client.get(),
                                  .unconfigured = state->unconfigured.get(),
                                  .unavailableDetail = state->unavailableDetail,
                                  .loginLinks = &state->links.links(),
                                  .adminBuilder =
                                      [state, executor = engine->loop().executor()](
                                          engine::BuildContext&, const CustomerAccount& account,
                                          CustomerAuthGate::SignOut signOut) {
                                        return developmentEnvironment(state, executor, account, std::move(signOut));
                                      },
                                  .menuBuilder =
                                      [state, service, showCustomerUpdates](engine::BuildContext&,
                                                                            engine::WidgetRef workspace) {
                                        return CustomerNativeAppMenu(
                                            {.service = service,
                                             .apiBase = state->client ? state->client->apiBaseAddress() : std::string(),
                                             .preferences = state->client ? state->preferences.get() : nullptr,
                                             .showUpdates = showCustomerUpdates,
                                             .child = std::move(workspace)});
                                      },
                                  .previewBuilder = customerWebPreviews(state),
                                  .showUpdates = showCustomerUpdates,
                                  .pages = {.browseEditor = customerBrowseEditorPage(),
                                            .baseEditor = customerBaseEditorPage(),
                                            .editor = customerEditorPage(),
                                            .baseStart = customerBaseStartPage(),
                                            .projects = customerProjectsPage(),
                                            .remoteWorkspace = customerRemoteWorkspacePage(),
                                            .share = customerSharePage(),
                                            .knowledge = customerKnowledgePage(),
                                            .feedback = customerFeedbackPage(engine->loop().executor()),
                                            .settings = customerSettingsPage(
                                                engine->loop().executor(),
                                                [launcher](std::string uri) { return openCustomerUrl(*launcher, std::move(uri)); }),
                                            .showInvitations = showCustomerInvitationsOfWorkspace,
                                            .openRemote = customerOpenRemote(engine->loop().executor()),
                                            .runRemote = customerRunRemote()},
                                  .openUrl = [launcher](std::string uri) { return openCustomerUrl(*launcher, std::move(uri)); },
                                  .executor = engine->loop().executor(),
                                  .clock = &state->clock,
                                  // The gate holds the service until it is closed, which may be
                                  // after this state went; the client runs its own end.
                                  .onClosed = [client, unconfigured = state->unconfigured,
                                               executor = engine->loop().executor()] {
                                    if (client) client->startWindDown(executor, disposeClient(client));
                                    (void)unconfigured;
                                  }}));
}

/// Sets the HTTP clients up on the shared pool. Even a plain request's stream wants a TLS
/// context, and the TLS library's one-time set-up and that context (reading its
/// configuration, fetching its algorithms: a few milliseconds) would otherwise be made on the
/// loop by the first requests to the cloud, before the first signed-in frame.
tarvik::awaitable<void> prepareHttpClients() {
  co_await tarvik::platform::runOffLoop([] { tarvik::platform::prepareHttpClients(); });
}

/// How long a start with a stored session keeps the window on its background while the
/// cloud confirms the session (and, for an admin, lists the IDE workspaces): a cloud that
/// answers by then opens on the signed-in screen without first painting the checking card
/// and the workspace list's loading screen for a few milliseconds each. A slower one shows
/// them as before, and the answers already asked for serve them.
constexpr std::chrono::milliseconds kQuietStart{400};

/// Asks the cloud, ahead of the gate, what the gate's first screens would wait for, and
/// begins loading the workspace the last start opened (its registry and session database).
tarvik::awaitable<void> askAheadOfGate(ModuleState* state) {
  using namespace tarvik;
  CustomerServerService& client = *state->client;
  platform::Clock& clock = state->clock;
  using boost::asio::experimental::awaitable_operators::operator||;
  const auto deadline = clock.now() + kQuietStart;
  auto left = [&] { return std::max(platform::Duration::zero(), deadline - clock.now()); };
  auto restored = client.startRestore();
  co_await (platform::awaitSettled(restored, "tarvik.module", "the gate reports a failed restore") ||
            clock.sleepFor(left()));
  if (!restored.isReady() || restored.hasError()) co_return;
  const std::optional<CustomerSnapshot> snapshot = co_await restored.get();
  if (!snapshot || snapshot->account.role != CustomerRole::admin) co_return;
  auto workspaces = client.startIdeWorkspaceList();
  platform::SharedResult<void> registry;
  platform::SharedResult<void> database;
  if (const auto userId = client.authenticatedUserId(); userId && state->preferences) {
    state->workspacePrefetch = startWorkspacePrefetch(client.apiBaseAddress(), *userId, *state->preferences,
                                                      platform::applicationSupportDirectory(), state->tasks);
  }
  if (state->workspacePrefetch) {
    state->workspacePrefetch->whenRegistryArrived([registry]() mutable {
      if (!registry.isReady()) registry.set();
    });
    state->workspacePrefetch->database()->whenArrived([database]() mutable {
      if (!database.isReady()) database.set();
    });
  } else {
    registry.set();
    database.set();
  }
  co_await (platform::awaitSettled(workspaces, "tarvik.module", "the workspace gate reports a failed list") ||
            clock.sleepFor(left()));
  co_await (registry.get() || clock.sleepFor(left()));
  // The session database too: without it the workspace's first frame is its loading screen,
  // whose spinner then keeps the loop painting while the workbench waits to be built.
  co_await (database.get() || clock.sleepFor(left()));
}

/// The cloud as configured, asking a cloud on this machine where its web pages are unless
/// TARVIK_CLOUD_WEB says; then the gate. The stored session is read meanwhile: the keyring
/// needs only the API's address, and the gate's restore takes what it read.
tarvik::awaitable<void> startCloud(tarvik::engine::Engine* engine, ModuleState* state) {
  using namespace tarvik;
  CloudSetting setting = readCloudSetting();
  if (setting.api) state->tasks.spawn(prepareHttpClients());
  std::shared_ptr<CredentialVault> vault;
  std::unique_ptr<CustomerSessionStore> sessionStore;
  if (setting.api) {
    vault = OsCredentialVault::desktop();
    sessionStore = startDesktopSessionRead(engine->loop().executor(), vault, *setting.api);
  }
  if (setting.api && !setting.webOrigin) {
    auto parsed = boost::urls::parse_uri(*setting.api);
    if (parsed && isCustomerLoopbackHost(parsed->host())) {
      platform::HttpClient http(engine->loop().executor(), state->clock, {});
      setting.webOrigin = co_await askWebOrigin(http, *setting.api);
      http.close();
    }
  }
  state->connectCloud(std::move(setting), std::move(vault), std::move(sessionStore));
  if (state->client) co_await askAheadOfGate(state);
  co_await showGate(engine, state);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void TarvikAppMain(tarvik::engine::Engine* engine) {
  using namespace tarvik;
  auto owned = std::make_unique<ModuleState>(*engine);
  ModuleState& state = *owned;
  engine->registrarForPlugin("TarvikAppModule").addPlugin(std::move(owned));
  engine::AppView* view = engine->view();
  if (!view) return;
  views::registerTarvikIcons();
  if (state.notifications) state.tasks.spawn(state.notifications->refresh());
  if (state.legacyCleanup) state.tasks.spawn(state.legacyCleanup->run());
  // Pending cloud calls finish and the session is stored before an update restarts the
  // program; the client comes once the cloud's address is settled.
  state.updates->setRestartHook([&state](std::function<awaitable<void>()> action) {
    if (!state.client) return action();
    return state.client->restartWithSession(std::move(action));
  });
  state.tasks.spawn(state.updates->recoverOnLaunch());
  state.tasks.spawn(startCloud(engine, &state));
}
