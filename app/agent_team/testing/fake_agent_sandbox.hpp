#pragma once

#include "app/agent_team/agent_team_sandbox.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <filesystem>
#include <memory>
#include <utility>

namespace tarvik::testing {

/// A sandbox whose launchers search `bin` first, so that the test's fake agents and tools
/// stand in for the real ones, with `home` as the home folder. With a clock, launches
/// may also open pseudo-terminals.
inline std::unique_ptr<AgentTeamSandbox> makeFakeAgentSandbox(boost::asio::any_io_executor executor,
                                                              std::filesystem::path bin, std::filesystem::path home,
                                                              platform::Clock* ptyClock = nullptr) {
  AgentTeamSandbox::Options sandboxOptions;
  sandboxOptions.openLauncher = [executor, bin = std::move(bin), home = std::move(home),
                                 ptyClock](std::shared_ptr<PolicyProxyServer> proxy)
      -> awaitable<std::shared_ptr<ProcessLauncher>> {
    ToolchainProcessLauncher::Options options;
    options.policyProxy = std::move(proxy);
    if (ptyClock != nullptr) options.ptySpawner = std::make_shared<DesktopPtySpawner>(executor, *ptyClock);
    options.parentEnvironment =
        EnvironmentMap{{"PATH", bin.string() + ":/usr/bin:/bin"}, {"HOME", home.string()}, {"LANG", "C.UTF-8"}};
    co_return std::make_shared<ToolchainProcessLauncher>(executor, std::move(options));
  };
  return std::make_unique<AgentTeamSandbox>(executor, std::move(sandboxOptions));
}

}  // namespace tarvik::testing
