#include "app/builder/builder_sandbox.hpp"

#include "app/toolchain/policy_proxy_server.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <optional>

namespace tarvik {

struct BuilderSandbox::State {
  boost::asio::any_io_executor executor;
  ProxyStarter startProxy;
  LauncherFactory makeLauncher;
  std::optional<platform::SharedResult<std::shared_ptr<ProcessLauncher>>> opening;
  std::uint64_t openingNumber = 0;
  std::shared_ptr<PolicyProxyServer> proxy;
  bool closed = false;
};

namespace {

using SandboxState = BuilderSandbox::State;

awaitable<std::shared_ptr<ProcessLauncher>> createSandboxLauncher(std::shared_ptr<SandboxState> state) {
  if (state->closed) throw platform::StateError(std::string(BuilderSandbox::kClosedMessage));
  auto proxy = co_await state->startProxy();
  if (state->closed) {
    // Closed while the proxy came up: it must not stay open behind a closed sandbox.
    co_await proxy->close();
    throw platform::StateError(std::string(BuilderSandbox::kClosedMessage));
  }
  state->proxy = proxy;
  auto launcher = co_await state->makeLauncher(std::move(proxy));
  co_return launcher;
}

awaitable<std::shared_ptr<ProcessLauncher>> openSandbox(std::shared_ptr<SandboxState> state) {
  if (state->closed) throw platform::StateError(std::string(BuilderSandbox::kClosedMessage));
  if (!state->opening) {
    state->opening = platform::SharedResult<std::shared_ptr<ProcessLauncher>>::start(state->executor,
                                                                                   createSandboxLauncher(state));
    ++state->openingNumber;
  }
  const auto opening = *state->opening;
  const auto number = state->openingNumber;
  std::shared_ptr<ProcessLauncher> launcher;
  std::exception_ptr failure;
  try {
    launcher = co_await opening.get();
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    if (state->openingNumber == number) state->opening.reset();
    std::rethrow_exception(failure);
  }
  if (state->closed) throw platform::StateError(std::string(BuilderSandbox::kClosedMessage));
  co_return launcher;
}

/// Opens the sandbox on each launch, then hands the request on unchanged.
class DeferredSandboxLauncher final : public ProcessLauncher {
 public:
  explicit DeferredSandboxLauncher(std::weak_ptr<SandboxState> state) : state_(std::move(state)) {}

  awaitable<ProcessRunResult> run(ProcessLaunchRequest request) override {
    auto launcher = co_await open();
    auto result = co_await launcher->run(std::move(request));
    co_return result;
  }
  awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest request) override {
    auto launcher = co_await open();
    auto result = co_await launcher->start(std::move(request));
    co_return result;
  }
  awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest request) override {
    auto launcher = co_await open();
    auto result = co_await launcher->startPty(std::move(request));
    co_return result;
  }

 private:
  awaitable<std::shared_ptr<ProcessLauncher>> open() {
    auto state = state_.lock();
    if (!state) throw platform::StateError(std::string(BuilderSandbox::kClosedMessage));
    auto launcher = co_await openSandbox(std::move(state));
    co_return launcher;
  }

  std::weak_ptr<SandboxState> state_;
};

}  // namespace

BuilderSandbox::BuilderSandbox(boost::asio::any_io_executor executor, ProxyStarter startProxy,
                               LauncherFactory makeLauncher)
    : state_(std::make_shared<State>()) {
  state_->executor = std::move(executor);
  state_->startProxy = std::move(startProxy);
  state_->makeLauncher = std::move(makeLauncher);
}

BuilderSandbox::~BuilderSandbox() { state_->closed = true; }

ProcessLauncher& BuilderSandbox::launcher() {
  if (!launcher_) launcher_ = std::make_unique<DeferredSandboxLauncher>(state_);
  return *launcher_;
}

bool BuilderSandbox::isClosed() const { return state_->closed; }

std::vector<std::string> BuilderSandbox::blockedHostsSince(platform::WallTime since) const {
  std::vector<std::string> hosts;
  if (!state_->proxy) return hosts;
  for (const auto& event : state_->proxy->log().events()) {
    if (event.at < since) continue;
    if (std::find(hosts.begin(), hosts.end(), event.host) == hosts.end()) hosts.push_back(event.host);
  }
  return hosts;
}

awaitable<void> BuilderSandbox::close() {
  auto state = state_;
  state->closed = true;
  if (auto proxy = state->proxy) co_await proxy->close();
}

}  // namespace tarvik
