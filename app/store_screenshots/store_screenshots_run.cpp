#include "app/store_screenshots/store_screenshots_run.hpp"

#include "app/store_screenshots/store_screenshots_prompt.hpp"
#include "app/terminal/pty_terminal_backend.hpp"
#include "app/terminal/tarvik_xterm_session.hpp"
#include "app/toolchain/policy_proxy_server.hpp"
#include "app/workspace/repository_resolver.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"

#include <filesystem>

namespace tarvik {

namespace {

awaitable<void> runDisposeSession(std::unique_ptr<TarvikXtermSession> session) {
  try {
    co_await session->dispose();
  } catch (...) {
    platform::ignoreFailure("tarvik.store_screenshots", "a retired session may have ended on its own");
  }
}

awaitable<void> runCloseSandbox(std::shared_ptr<BuilderSandbox> sandbox) {
  try {
    co_await sandbox->close();
  } catch (...) {
    platform::ignoreFailure("tarvik.store_screenshots", "a sandbox that fails to close leaves nothing to undo");
  }
}

}  // namespace

StoreScreenshotsRun::StoreScreenshotsRun(Options options)
    : options_(std::move(options)), cleanups_(options_.executor, "store.run") {
  if (!options_.clock) throw platform::ArgumentError("clock", "must be given");
  if (!options_.resolver) options_.resolver = std::make_shared<FileRepositoryResolver>();
  if (!options_.startProxy) {
    options_.startProxy = [](HostAllowList hosts) { return PolicyProxyServer::start(std::move(hosts), "store-screenshots"); };
  }
}

StoreScreenshotsRun::~StoreScreenshotsRun() {
  weak_.invalidate();
  poll_.cancel();
  exitWatch_.cancel();
  // Whatever the owner did not close still ends here, off our lifetime.
  auto& endings = options_.endings ? *options_.endings : cleanups_;
  if (sandbox_) endings.spawn(platform::runUncancellable(runCloseSandbox(std::move(sandbox_))));
  for (auto& session : retired_) endings.spawn(platform::runUncancellable(runDisposeSession(std::move(session))));
  if (session_ && !session_->disposed()) {
    endings.spawn(platform::runUncancellable(runDisposeSession(std::move(session_))));
  }
}

std::shared_ptr<BuilderSandbox> StoreScreenshotsRun::storeScreenshotsSandbox(
    const std::set<std::string>& extraHosts) const {
  auto hosts = storeScreenshotsAllowedHosts(extraHosts);
  auto startProxy = [start = options_.startProxy, hosts = std::move(hosts)]() { return start(hosts); };
  return std::make_shared<BuilderSandbox>(options_.executor, std::move(startProxy), options_.makeLauncher);
}

awaitable<void> StoreScreenshotsRun::start(std::string command, std::string model, std::string workspacePath,
                                           StoreScreenshotsRequest request) {
  if (closed_ || starting_) co_return;
  auto weak = weak_.weak();
  co_await shutdown();
  if (!weak || closed_) co_return;
  sessionId_ = newClaudeSessionId();
  request_ = request;
  workspacePath_ = workspacePath;
  launch_ = Launch{std::move(command), std::move(model), std::move(workspacePath), std::move(request)};
  notifyListeners();
  auto prompt = storeScreenshotsPrompt(launch_->request);
  co_await open(std::move(prompt), false);
}

awaitable<void> StoreScreenshotsRun::allowAndResume(std::set<std::string> hosts) {
  if (closed_ || starting_ || hosts.empty() || !launch_) co_return;
  allowedExtraHosts_.insert(hosts.begin(), hosts.end());
  notifyListeners();
  auto weak = weak_.weak();
  co_await shutdown();
  if (!weak || closed_) co_return;
  auto prompt = storeScreenshotsResumePrompt(hosts);
  co_await open(std::move(prompt), true);
}

awaitable<void> StoreScreenshotsRun::open(std::string prompt, bool resume) {
  auto weak = weak_.weak();
  const auto launch = *launch_;
  const auto sessionId = sessionId_;
  const auto generation = ++generation_;
  starting_ = true;
  error_.reset();
  blockedHosts_.clear();
  notifyListeners();

  bool trusted = false;
  try {
    auto locating = options_.resolver->locate(launch.workspacePath);
    const auto location = co_await std::move(locating);
    auto trustOf = options_.trustOf;
    auto resolving = resolveLaunchPosture(location.realPath, location.key, std::move(trustOf));
    const auto posture = co_await std::move(resolving);
    trusted = std::holds_alternative<TrustedLaunch>(posture);
  } catch (const std::exception&) {
    platform::ignoreFailure("tarvik.store_screenshots",
                            "a repository that cannot be located or whose trust cannot be read is not trusted");
  }
  if (!weak || closed_) co_return;
  if (generation_ != generation) {
    starting_ = false;
    notifyListeners();
    co_return;
  }
  if (!trusted) {
    error_ = std::string(kUntrustedMessage);
    starting_ = false;
    notifyListeners();
    co_return;
  }

  auto sandbox = storeScreenshotsSandbox(allowedExtraHosts_);
  sandbox_ = sandbox;
  openedAt_ = options_.clock->wallNow();
  std::unique_ptr<PtyTerminalBackend> backend;
  std::optional<std::string> failure;
  try {
    PtyLaunchRequest request{
        .process = ProcessLaunchRequest{.executable = launch.command,
                                        .profile = SandboxProfile::agent,
                                        .arguments = storeScreenshotsClaudeArguments(
                                            launch.request.extraDirectories, launch.model, prompt, resume, sessionId),
                                        .workingDirectory = launch.workspacePath,
                                        .terminal = true,
                                        .environment = {{"TERM", "xterm-256color"},
                                                        {"COLORTERM", "truecolor"},
                                                        {"CLICOLOR", "1"},
                                                        {"CLICOLOR_FORCE", "1"},
                                                        {"FORCE_COLOR", "3"}},
                                        .readableFolders = launch.request.extraDirectories},
        .rows = 40,
        .columns = 120,
        .login = false};
    auto starting = PtyTerminalBackend::start(sandbox->launcher(), std::move(request), *options_.clock);
    backend = co_await std::move(starting);
  } catch (const std::exception& error) {
    failure = platform::errorText(error);
  }
  if (failure) {
    if (weak && sandbox_ == sandbox) sandbox_.reset();
    co_await runCloseSandbox(sandbox);
    if (!weak || closed_) co_return;
    error_ = "Claude Code 를 시작하지 못했어요. " + *failure;
    starting_ = false;
    notifyListeners();
    co_return;
  }
  if (!weak || closed_ || generation_ != generation) {
    try {
      co_await backend->dispose();
    } catch (...) {
      platform::ignoreFailure("tarvik.store_screenshots", "a stale backend is let go whatever its disposal says");
    }
    co_await runCloseSandbox(sandbox);
    if (weak && !closed_) {
      starting_ = false;
      notifyListeners();
    }
    co_return;
  }

  auto session = std::make_unique<TarvikXtermSession>(std::move(backend), options_.executor, *options_.clock);
  retire(std::move(session_));
  session_ = std::move(session);
  running_ = true;
  watchExit(generation, sandbox);
  schedulePoll();
  starting_ = false;
  notifyListeners();
}

void StoreScreenshotsRun::watchExit(std::uint64_t generation, std::shared_ptr<BuilderSandbox> sandbox) {
  auto check = [generation, sandbox](StoreScreenshotsRun& self) {
    if (!self.session_ || !self.session_->exitCode().value()) return;
    self.exitWatch_.cancel();
    if (self.generation_ == generation) self.onExit(sandbox);
  };
  exitWatch_ = session_->exitCode().addListener([weak = weak_.weak(), check, executor = options_.executor] {
    // Handled after the session's own notification has finished.
    boost::asio::post(executor, bindWeak(weak, check));
  });
  if (session_->exitCode().value()) boost::asio::post(options_.executor, bindWeak(weak_.weak(), check));
}

void StoreScreenshotsRun::onExit(std::shared_ptr<BuilderSandbox> sandbox) {
  refreshBlockedHosts();
  poll_.cancel();
  running_ = false;
  if (sandbox_ == sandbox) sandbox_.reset();
  notifyListeners();
  cleanups_.spawn(platform::runUncancellable(runCloseSandbox(std::move(sandbox))));
}

void StoreScreenshotsRun::schedulePoll() {
  poll_ = options_.clock->callAfter(kPollInterval, bindWeak(weak_.weak(), [](StoreScreenshotsRun& self) {
                                      self.refreshBlockedHosts();
                                      if (self.running_) self.schedulePoll();
                                    }));
}

void StoreScreenshotsRun::refreshBlockedHosts() {
  if (!sandbox_ || !openedAt_) return;
  auto hosts = sandbox_->blockedHostsSince(*openedAt_);
  if (hosts == blockedHosts_) return;
  blockedHosts_ = std::move(hosts);
  notifyListeners();
}

awaitable<void> StoreScreenshotsRun::stop() {
  if (!session_) co_return;
  co_await session_->terminate();
}

awaitable<void> StoreScreenshotsRun::shutdown() {
  ++generation_;
  poll_.cancel();
  exitWatch_.cancel();
  auto sandbox = std::exchange(sandbox_, nullptr);
  if (session_ && session_->isRunning()) {
    try {
      co_await session_->terminate();
    } catch (...) {
      platform::ignoreFailure("tarvik.store_screenshots",
                              "a session that fails to terminate is disposed next all the same");
    }
  }
  if (running_) {
    running_ = false;
    notifyListeners();
  }
  if (sandbox) co_await runCloseSandbox(std::move(sandbox));
}

void StoreScreenshotsRun::retire(std::unique_ptr<TarvikXtermSession> session) {
  if (!session) return;
  retired_.push_back(std::move(session));
  while (retired_.size() > 2) {
    auto oldest = std::move(retired_.front());
    retired_.erase(retired_.begin());
    cleanups_.spawn(platform::runUncancellable(runDisposeSession(std::move(oldest))));
  }
}

std::optional<std::string> StoreScreenshotsRun::resultsFolder() const {
  if (!workspacePath_) return std::nullopt;
  namespace fs = std::filesystem;
  const auto assets = fs::path(*workspacePath_) / "store-assets";
  std::error_code ignored;
  if (request_) {
    const auto app = assets / request_->appName;
    if (fs::is_directory(app, ignored)) return app.string();
  }
  if (fs::is_directory(assets, ignored)) return assets.string();
  return std::nullopt;
}

awaitable<void> StoreScreenshotsRun::close() {
  if (closed_) co_return;
  closed_ = true;
  co_await shutdown();
  auto retired = std::move(retired_);
  retired_.clear();
  for (auto& session : retired) co_await runDisposeSession(std::move(session));
  if (session_) {
    try {
      co_await session_->dispose();
    } catch (...) {
      platform::ignoreFailure("tarvik.store_screenshots", "the run closes whatever its session's disposal says");
    }
  }
  co_await cleanups_.drain();
}

}  // namespace tarvik
