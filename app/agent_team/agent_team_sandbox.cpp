#include "app/agent_team/agent_team_sandbox.hpp"

#include "app/toolchain/environment_whitelist.hpp"
#include "app/toolchain/launched_process.hpp"
#include "app/toolchain/pty_handle.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>

namespace tarvik {

using ProxyResult = platform::SharedResult<std::shared_ptr<PolicyProxyServer>>;
using LauncherResult = platform::SharedResult<std::shared_ptr<ProcessLauncher>>;

struct AgentTeamSandbox::Core : std::enable_shared_from_this<Core> {
  template <class Result>
  struct Pending {
    std::string key;
    std::uint64_t id = 0;
    Result result;
  };

  boost::asio::any_io_executor executor;
  LauncherOpener openLauncher;
  PolicyProxyServer::Options proxyOptions;
  std::shared_ptr<BlockedHostLog> log = std::make_shared<BlockedHostLog>();
  bool closed = false;
  std::uint64_t nextId = 0;
  std::vector<Pending<ProxyResult>> proxies;
  std::vector<Pending<LauncherResult>> launchers;

  void checkOpen() const {
    if (closed) throw platform::StateError(std::string(kClosedMessage));
  }

  static std::string keyOf(const std::optional<AgentNetworkPolicy>& policy) {
    return policy ? policy->key() : std::string(kDenyAllKey);
  }

  template <class Result>
  static void forget(std::vector<Pending<Result>>& table, std::uint64_t id) {
    std::erase_if(table, [&](const Pending<Result>& entry) { return entry.id == id; });
  }

  /// Takes its core as a parameter: the start runs on after its first caller is gone.
  static awaitable<std::shared_ptr<PolicyProxyServer>> startProxy(std::shared_ptr<Core> self,
                                                                  std::optional<AgentNetworkPolicy> policy,
                                                                  std::string key) {
    auto options = self->proxyOptions;
    options.log = self->log;
    auto allowList = policy ? policy->allowList() : HostAllowList{};
    co_return co_await PolicyProxyServer::start(std::move(allowList), std::move(key), std::move(options));
  }

  /// The pending or finished start of `key` in `table`, begun with `start` when there is
  /// none. The entry goes in before the first wait, so that concurrent callers share it; a
  /// failed start leaves the table, so that the next call tries again.
  template <class T>
  awaitable<T> shared(std::vector<Pending<platform::SharedResult<T>>> Core::*table, std::string key,
                      std::function<awaitable<T>()> start) {
    checkOpen();
    auto self = shared_from_this();
    auto& entries = self.get()->*table;
    auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.key == key; });
    if (it == entries.end()) {
      entries.push_back({key, ++nextId, platform::SharedResult<T>::start(executor, start())});
      it = entries.end() - 1;
    }
    const auto id = it->id;
    const auto pending = it->result;
    try {
      co_return co_await pending.get();
    } catch (...) {
      forget(self.get()->*table, id);
      throw;
    }
  }

  awaitable<std::shared_ptr<PolicyProxyServer>> proxyFor(std::optional<AgentNetworkPolicy> policy) {
    auto key = keyOf(policy);
    std::function<awaitable<std::shared_ptr<PolicyProxyServer>>()> start = [self = shared_from_this(), policy, key] {
      return startProxy(self, policy, key);
    };
    co_return co_await shared(&Core::proxies, key, std::move(start));
  }

  static awaitable<std::shared_ptr<ProcessLauncher>> createLauncher(std::shared_ptr<Core> self,
                                                                     std::optional<AgentNetworkPolicy> policy) {
    auto proxy = co_await self->proxyFor(policy);
    co_return co_await self->openLauncher(std::move(proxy));
  }

  /// The launcher bound to the proxy of `policy` (the deny-all proxy when none).
  awaitable<std::shared_ptr<ProcessLauncher>> open(std::optional<AgentNetworkPolicy> policy) {
    std::function<awaitable<std::shared_ptr<ProcessLauncher>>()> start = [self = shared_from_this(), policy] {
      return createLauncher(self, policy);
    };
    co_return co_await shared(&Core::launchers, keyOf(policy), std::move(start));
  }
};

namespace {

/// Routes each launch of one task through the launcher and proxy of its policy.
class ScopedTeamLauncher final : public ProcessLauncher {
 public:
  ScopedTeamLauncher(std::shared_ptr<AgentTeamSandbox::Core> core, std::optional<AgentNetworkPolicy> policy)
      : core_(std::move(core)), policy_(std::move(policy)) {}

  awaitable<ProcessRunResult> run(ProcessLaunchRequest request) override {
    auto base = co_await scope(request);
    co_return co_await base->run(std::move(request));
  }

  awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest request) override {
    auto base = co_await scope(request);
    co_return co_await base->start(std::move(request));
  }

  awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest request) override {
    auto base = co_await scope(request.process);
    co_return co_await base->startPty(std::move(request));
  }

 private:
  /// Opens the base launcher (and with it the deny-all proxy); for an agent launch, also
  /// the proxy of the policy, whose variables replace any of the request's own.
  awaitable<std::shared_ptr<ProcessLauncher>> scope(ProcessLaunchRequest& request) {
    auto core = core_;
    auto base = co_await core->open(std::nullopt);
    if (request.profile != SandboxProfile::agent) co_return base;
    auto proxy = co_await core->proxyFor(policy_);
    for (auto& [name, value] : proxy->environmentOverrides()) setVariable(request.environment, name, value);
    if (!policy_) co_return base;
    co_return co_await core->open(policy_);
  }

  std::shared_ptr<AgentTeamSandbox::Core> core_;
  std::optional<AgentNetworkPolicy> policy_;
};

}  // namespace

AgentTeamSandbox::AgentTeamSandbox(boost::asio::any_io_executor executor, Options options)
    : core_(std::make_shared<Core>()) {
  if (!options.openLauncher) throw platform::ArgumentError("openLauncher", "must be given");
  core_->executor = std::move(executor);
  core_->openLauncher = std::move(options.openLauncher);
  core_->proxyOptions = std::move(options.proxyOptions);
  launcher_ = std::make_shared<ScopedTeamLauncher>(core_, std::nullopt);
}

AgentTeamSandbox::~AgentTeamSandbox() { core_->closed = true; }

std::shared_ptr<ProcessLauncher> AgentTeamSandbox::launcherFor(const AgentNetworkPolicy& policy) const {
  return std::make_shared<ScopedTeamLauncher>(core_, policy);
}

platform::Broadcast<BlockedHostEvent>& AgentTeamSandbox::blockedHostEvents() { return core_->log->onRecord(); }

const BlockedHostLog& AgentTeamSandbox::blockedHostLog() const { return *core_->log; }

std::vector<std::string> AgentTeamSandbox::proxyKeys() const {
  std::vector<std::string> keys;
  for (const auto& entry : core_->proxies) keys.push_back(entry.key);
  return keys;
}

awaitable<void> AgentTeamSandbox::close() {
  auto core = core_;
  core->closed = true;
  // Emptied before the first wait: a launch racing with the close either fails on the flag
  // or already holds its proxy.
  auto taken = std::move(core->proxies);
  core->proxies.clear();
  for (auto& entry : taken) {
    try {
      auto server = co_await entry.result.get();
      co_await server->close();
    } catch (...) {
      // A proxy that never started or fails to close must not keep the others open.
    }
  }
}

}  // namespace tarvik
