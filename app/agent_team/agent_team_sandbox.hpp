#pragma once

#include "app/toolchain/blocked_host_log.hpp"
#include "app/toolchain/egress_host_policy.hpp"
#include "app/toolchain/policy_proxy_server.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The egress proxies of one opened agent team, and the launchers through which the team
/// starts every agent-profile process.
///
/// One proxy runs per network-policy key, started on the first launch that needs it and
/// shared by every task with that key; "blocked" is the deny-all proxy, started with the
/// first launch of any kind. All proxies record refusals into one log.
///
/// Each proxy gets its own base launcher from the opener. A contained agent reaches its
/// proxy only through the Unix socket of the launcher that started it, so a launcher bound
/// to the deny-all proxy would refuse every host of a scoped task however its environment
/// points; binding launcher and proxy one to one keeps the task's policy in force.
///
/// After `close` every launch, also through launchers handed out earlier, fails with
/// `StateError(kClosedMessage)` and nothing is started.
class AgentTeamSandbox {
 public:
  /// Given the started proxy, the launcher whose agent launches go through it.
  using LauncherOpener =
      std::function<awaitable<std::shared_ptr<ProcessLauncher>>(std::shared_ptr<PolicyProxyServer> proxy)>;

  struct Options {
    LauncherOpener openLauncher;
    /// Resolver, dialer and clock of the proxies (tests); the log is always the sandbox's.
    PolicyProxyServer::Options proxyOptions{};
  };

  static constexpr std::string_view kClosedMessage = "멀티에이전트 샌드박스가 이미 닫혔습니다.";
  static constexpr std::string_view kDenyAllKey = "blocked";

  AgentTeamSandbox(boost::asio::any_io_executor executor, Options options);
  ~AgentTeamSandbox();
  AgentTeamSandbox(const AgentTeamSandbox&) = delete;
  AgentTeamSandbox& operator=(const AgentTeamSandbox&) = delete;

  /// Agent-profile launches through it reach no host.
  std::shared_ptr<ProcessLauncher> launcher() const { return launcher_; }
  /// A launcher whose agent-profile launches go through the proxy of `policy`; making one
  /// starts nothing.
  std::shared_ptr<ProcessLauncher> launcherFor(const AgentNetworkPolicy& policy) const;

  /// Every refusal of every proxy of this sandbox, from now on.
  platform::Broadcast<BlockedHostEvent>& blockedHostEvents();
  const BlockedHostLog& blockedHostLog() const;
  /// The keys of the proxies started or starting, in the order they were first needed.
  std::vector<std::string> proxyKeys() const;

  /// Closes every proxy (a proxy that failed to start or to close is passed over) and
  /// refuses all later work. A second close completes at once.
  awaitable<void> close();

  struct Core;

 private:
  std::shared_ptr<Core> core_;
  std::shared_ptr<ProcessLauncher> launcher_;
};

}  // namespace tarvik
