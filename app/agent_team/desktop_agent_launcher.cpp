#include "app/agent_team/desktop_agent_launcher.hpp"

#include "app/settings/containment_bubblewrap.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/toolchain/seatbelt.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/shared_result.hpp"

#include <optional>

namespace tarvik {

namespace {

using ContainmentSource = platform::SharedResult<std::shared_ptr<SeatbeltProfileSource>>;

awaitable<std::shared_ptr<ProcessLauncher>> openDesktopAgentLauncher(boost::asio::any_io_executor executor,
                                                                     platform::Clock* clock,
                                                                     ContainmentSource containment,
                                                                     std::shared_ptr<PolicyProxyServer> proxy) {
  ToolchainProcessLauncher::Options options;
  options.policyProxy = std::move(proxy);
  options.ptySpawner = std::make_shared<DesktopPtySpawner>(executor, *clock);
  options.seatbeltProfiles = co_await containment.get();
  auto launcher = std::make_shared<ToolchainProcessLauncher>(executor, std::move(options));
  co_await launcher->adoptLoginShellPath();
  co_return launcher;
}

}  // namespace

AgentTeamSandbox::LauncherOpener desktopAgentLauncherOpener(boost::asio::any_io_executor executor,
                                                            platform::Clock& clock,
                                                            platform::PreferencesStore& preferences) {
  auto containment = std::make_shared<std::optional<ContainmentSource>>();
  return [executor, clock = &clock, preferences = &preferences,
          containment](std::shared_ptr<PolicyProxyServer> proxy) -> awaitable<std::shared_ptr<ProcessLauncher>> {
    if (!*containment) *containment = ContainmentSource::start(executor, createAgentSeatbeltProfiles(*preferences));
    return openDesktopAgentLauncher(executor, clock, **containment, std::move(proxy));
  };
}

}  // namespace tarvik
