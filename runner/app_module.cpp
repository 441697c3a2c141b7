// The application module's entry point, which the engine calls once the window exists.

#include "app/cloud/customer_server_service.hpp"
#include "app/cloud/customer_session_store.hpp"
#include "app/cloud/open_customer_url.hpp"
#include "app/cloud/workspace/customer_auth_gate.hpp"
#include "app/design/components/kuvo_app.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/core_theme_presets.hpp"
#include "app/settings/notification_bus_handler.hpp"
#include "app/toolchain/credential_vault.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/views/tarvik_icons.hpp"
#include "engine/embedding/engine.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "runner/app_link_stream.hpp"

#include <cstdlib>
#include <memory>
#include <string>

namespace {

/// The module's state that lives as long as the engine: it goes with the engine's
/// plug-ins, before the messenger it uses.
class ModuleState final : public tarvik::engine::Plugin {
 public:
  explicit ModuleState(tarvik::engine::Engine& engine)
      : clock(engine.loop().context()),
        links(engine.appMessenger()),
        notifications(engine.loop().executor(), clock, engine.messenger()),
        launcher(std::make_shared<tarvik::ToolchainProcessLauncher>(engine.loop().executor(),
                                                                    tarvik::ToolchainProcessLauncher::Options{})),
        client(makeClient(engine)) {}

  tarvik::platform::SystemClock clock;
  tarvik::runner::AppLinkStream links;
  // The native side of the desktop notifications channel.
  tarvik::NotificationBusHandler notifications;
  std::shared_ptr<tarvik::ToolchainProcessLauncher> launcher;
  std::shared_ptr<tarvik::OsCredentialVault> vault;
  // Shared with the gate (the window's view outlives this state), with the vault their
  // stores refer to.
  std::shared_ptr<tarvik::CustomerServerService> client;

 private:
  /// The cloud client for the API address in TARVIK_CLOUD_API; none when it is not set.
  std::shared_ptr<tarvik::CustomerServerService> makeClient(tarvik::engine::Engine& engine) {
    using namespace tarvik;
    const char* configured = std::getenv("TARVIK_CLOUD_API");
    if (!configured || !*configured) return nullptr;
    const std::string base = configured;
    vault = OsCredentialVault::desktop();
    CustomerServiceEnvironment environment;
    environment.executor = engine.loop().executor();
    environment.clock = &clock;
    return std::make_shared<CustomerServerService>(
        std::move(environment), std::make_unique<DesktopAnalyticsInstallationStore>(*vault, base), base,
        std::make_unique<DesktopCustomerSessionStore>(*vault, base, CustomerSessionEntry::offline), nullptr,
        std::make_unique<DesktopCustomerSessionStore>(*vault, base, CustomerSessionEntry::pending),
        std::make_unique<DesktopCustomerSessionStore>(*vault, base, CustomerSessionEntry::session));
  }
};

/// The client's stores refer to the vault, so the vault goes last.
tarvik::awaitable<void> disposeClient(std::shared_ptr<tarvik::OsCredentialVault> vault,
                                      std::shared_ptr<tarvik::CustomerServerService> client) {
  co_await client->dispose();
  client.reset();
  vault.reset();
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void TarvikAppMain(tarvik::engine::Engine* engine) {
  using namespace tarvik;
  auto owned = std::make_unique<ModuleState>(*engine);
  ModuleState& state = *owned;
  engine->registrarForPlugin("TarvikAppModule").addPlugin(std::move(owned));
  engine::AppView* view = engine->view();
  if (!view) return;
  if (!state.client) {
    // No cloud configured: the desktop's colour scheme picks the theme; the page shows its surface.
    auto page = engine::Builder({.builder = [](engine::BuildContext& context) -> engine::WidgetRef {
      const auto& scheme = kit::Theme::of(context).colorScheme();
      return engine::ColoredBox({.color = kit::CoreColorToToolkit::toValue(scheme.surface())});
    }});
    view->setRoot(kit::KuvoApp({.home = std::move(page),
                                .theme = kit::ThemeData::fromCore(CoreThemePresets::light()),
                                .darkTheme = kit::ThemeData::fromCore(CoreThemePresets::dark())}));
    return;
  }
  // Until the workbench's entry point exists, the module shows the authentication gate.
  views::registerTarvikIcons();
  ToolchainProcessLauncher* launcher = state.launcher.get();
  std::shared_ptr<CustomerServerService> client = state.client;
  view->setRoot(CustomerAuthGate({.client = client.get(),
                                  .loginLinks = &state.links.links(),
                                  .openUrl = [launcher](std::string uri) { return openCustomerUrl(*launcher, std::move(uri)); },
                                  .executor = engine->loop().executor(),
                                  .clock = &state.clock,
                                  // The vault is captured first, so it is the last to go.
                                  .onClosed = [vault = state.vault, client, executor = engine->loop().executor()] {
                                    platform::spawn(executor, disposeClient(vault, client), "tarvik.module");
                                  }}));
}
