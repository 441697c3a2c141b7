#include "app/store_screenshots/store_screenshots_desktop.hpp"

#include "app/settings/agent_settings_store.hpp"
#include "app/settings/containment_bubblewrap.hpp"
#include "app/settings/trust_store.hpp"
#include "app/store_screenshots/store_screenshots_controller.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/shared_result.hpp"

#include <optional>

namespace tarvik {

namespace {

using SharedContainment = platform::SharedResult<std::shared_ptr<SeatbeltProfileSource>>;

awaitable<std::shared_ptr<ProcessLauncher>> openStoreRunLauncher(boost::asio::any_io_executor executor,
                                                                 platform::Clock* clock, SharedContainment containment,
                                                                 std::shared_ptr<PolicyProxyServer> proxy) {
  ToolchainProcessLauncher::Options options;
  options.policyProxy = std::move(proxy);
  options.ptySpawner = std::make_shared<DesktopPtySpawner>(executor, *clock);
  options.seatbeltProfiles = co_await containment.get();
  auto launcher = std::make_shared<ToolchainProcessLauncher>(executor, std::move(options));
  co_await launcher->adoptLoginShellPath();
  co_return launcher;
}

/// The controller with the settings store its setup reads, which must live as long.
struct DesktopStoreScreenshots {
  explicit DesktopStoreScreenshots(platform::PreferencesStore& preferences) : agentSettings(preferences) {}
  AgentSettingsStore agentSettings;
  std::optional<StoreScreenshotsController> controller;
};

}  // namespace

BuilderSandbox::LauncherFactory storeScreenshotsRunLaunchers(boost::asio::any_io_executor executor,
                                                             platform::Clock& clock, ContainmentStarter containment) {
  auto shared = std::make_shared<std::optional<SharedContainment>>();
  return [executor, clock = &clock, containment = std::move(containment),
          shared](std::shared_ptr<PolicyProxyServer> proxy) -> awaitable<std::shared_ptr<ProcessLauncher>> {
    if (!*shared) *shared = SharedContainment::start(executor, containment());
    return openStoreRunLauncher(executor, clock, **shared, std::move(proxy));
  };
}

std::shared_ptr<StoreScreenshotsController> makeDesktopStoreScreenshotsController(
    boost::asio::any_io_executor executor, platform::Clock& clock, ProcessLauncher& launcher,
    platform::PreferencesStore& preferences) {
  auto held = std::make_shared<DesktopStoreScreenshots>(preferences);
  ContainmentStarter containment = [preferences = &preferences] { return createAgentSeatbeltProfiles(*preferences); };
  held->controller.emplace(
      launcher, StoreScreenshotsController::Options{
                    .executor = executor,
                    .clock = &clock,
                    .agentSettings = &held->agentSettings,
                    .trustOf = WorkspaceTrustStore(preferences).lookup(),
                    .runLauncher = storeScreenshotsRunLaunchers(executor, clock, std::move(containment)),
                    .captureTools = {}});
  return std::shared_ptr<StoreScreenshotsController>(held, &*held->controller);
}

}  // namespace tarvik
