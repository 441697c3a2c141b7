#include "app/store_screenshots/store_screenshots_setup.hpp"

#include "app/settings/agent_settings_store.hpp"
#include "app/terminal/pty_terminal_backend.hpp"
#include "app/terminal/tarvik_xterm_session.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/uncancellable.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/ignore_failure.hpp"
#include "platform/text/utf8.hpp"

namespace tarvik {

namespace {

awaitable<void> setupDisposeSession(std::unique_ptr<TarvikXtermSession> session) {
  try {
    co_await session->dispose();
  } catch (...) {
    platform::ignoreFailure("tarvik.store_screenshots", "a retired session may have ended on its own");
  }
}

}  // namespace

std::string_view claudeSetupStepLabel(ClaudeSetupStep step) {
  switch (step) {
    case ClaudeSetupStep::addOfficialMarketplace: return "공식 마켓플레이스 추가";
    case ClaudeSetupStep::addTarvikMarketplace: return "tarvik 마켓플레이스 추가";
    case ClaudeSetupStep::installStoreScreenshots: return "store-screenshots 설치";
    case ClaudeSetupStep::enableStoreScreenshots: return "store-screenshots 켜기";
    case ClaudeSetupStep::installFigma: return "Figma 플러그인 설치";
    case ClaudeSetupStep::enableFigma: return "Figma 플러그인 켜기";
  }
  return {};
}

std::vector<std::string> claudeSetupStepArguments(ClaudeSetupStep step) {
  switch (step) {
    case ClaudeSetupStep::addOfficialMarketplace:
      return {"plugin", "marketplace", "add", "anthropics/claude-plugins-official"};
    case ClaudeSetupStep::addTarvikMarketplace: return {"plugin", "marketplace", "add", "tarvik-hq/tarvik-claude-plugins"};
    case ClaudeSetupStep::installStoreScreenshots: return {"plugin", "install", "store-screenshots@tarvik"};
    case ClaudeSetupStep::enableStoreScreenshots: return {"plugin", "enable", "store-screenshots@tarvik"};
    case ClaudeSetupStep::installFigma: return {"plugin", "install", "figma@claude-plugins-official"};
    case ClaudeSetupStep::enableFigma: return {"plugin", "enable", "figma@claude-plugins-official"};
  }
  return {};
}

std::string claudeSetupStepCommandLine(ClaudeSetupStep step) {
  std::string line = "claude";
  for (const auto& argument : claudeSetupStepArguments(step)) line += " " + argument;
  return line;
}

std::vector<ClaudeSetupStep> claudeSetupStepsMissingFrom(const ClaudePluginInventory& inventory) {
  std::vector<ClaudeSetupStep> steps;
  if (inventory.figmaPlugin == ClaudePluginState::missing && !inventory.hasOfficialMarketplace) {
    steps.push_back(ClaudeSetupStep::addOfficialMarketplace);
  }
  if (inventory.storeScreenshots == ClaudePluginState::missing && !inventory.hasTarvikMarketplace) {
    steps.push_back(ClaudeSetupStep::addTarvikMarketplace);
  }
  if (inventory.storeScreenshots == ClaudePluginState::missing) steps.push_back(ClaudeSetupStep::installStoreScreenshots);
  if (inventory.storeScreenshots == ClaudePluginState::disabled) steps.push_back(ClaudeSetupStep::enableStoreScreenshots);
  if (inventory.figmaPlugin == ClaudePluginState::missing) steps.push_back(ClaudeSetupStep::installFigma);
  if (inventory.figmaPlugin == ClaudePluginState::disabled) steps.push_back(ClaudeSetupStep::enableFigma);
  return steps;
}

std::vector<ClaudeSetupStep> StoreScreenshotsReadiness::missingSteps() const {
  return inventory ? claudeSetupStepsMissingFrom(*inventory) : std::vector<ClaudeSetupStep>{};
}

bool StoreScreenshotsReadiness::canStart() const {
  if (!executable || problem || !inventory || !missingSteps().empty()) return false;
  return !figma || !(std::holds_alternative<FigmaMcpNeedsLogin>(*figma) || std::holds_alternative<FigmaMcpMissing>(*figma));
}

StoreScreenshotsSetup::StoreScreenshotsSetup(Options options)
    : options_(std::move(options)), tasks_(options_.executor, "store.setup") {
  if (!options_.clock) throw platform::ArgumentError("clock", "must be given");
  if (!options_.launcher) throw platform::ArgumentError("launcher", "must be given");
}

StoreScreenshotsSetup::~StoreScreenshotsSetup() {
  weak_.invalidate();
  loginExit_.cancel();
  // What the owner did not close still ends here, off our lifetime.
  auto& endings = options_.endings ? *options_.endings : tasks_;
  for (auto& session : retired_) endings.spawn(platform::runUncancellable(setupDisposeSession(std::move(session))));
  if (loginSession_ && !loginSession_->disposed()) {
    endings.spawn(platform::runUncancellable(setupDisposeSession(std::move(loginSession_))));
  }
}

CliRunner StoreScreenshotsSetup::runner() { return CliRunner(options_.launcher(), *options_.clock, options_.platform); }

awaitable<StoreScreenshotsReadiness> StoreScreenshotsSetup::check(std::string workspacePath) {
  auto weak = weak_.weak();
  auto profile = AgentLaunchProfile::defaults(CodingAgent::claude);
  if (options_.agentSettings) {
    try {
      auto loading = options_.agentSettings->load();
      const auto profiles = co_await std::move(loading);
      if (const auto it = profiles.find(CodingAgent::claude); it != profiles.end()) profile = it->second;
    } catch (const std::exception&) {
      platform::ignoreFailure("tarvik.store_screenshots", "unreadable agent settings: the default profile");
    }
  }
  const auto command = profile.command();
  StoreScreenshotsReadiness readiness{.model = profile.model};
  if (!weak) co_return readiness;  // the caller drops it
  auto cli = runner();
  auto finding = cli.which(command);
  const auto executable = co_await std::move(finding);
  if (!executable) {
    readiness.problem = "Claude Code CLI(" + command +
                        ")를 찾지 못했어요. 설치한 뒤 다시 확인하거나 에이전트 설정에서 실행 경로를 지정해 주세요.";
    co_return readiness;
  }
  readiness.executable = executable;
  ClaudeCli claude(cli);
  try {
    auto versioning = claude.version(*executable, workspacePath);
    readiness.version = co_await std::move(versioning);
    auto listing = claude.inventory(*executable, workspacePath);
    readiness.inventory = co_await std::move(listing);
  } catch (const std::exception& error) {
    readiness.version.reset();
    readiness.inventory.reset();
    readiness.problem = "Claude Code 상태를 확인하지 못했어요. " + platform::errorText(error);
    co_return readiness;
  }
  if (readiness.inventory->figmaPlugin == ClaudePluginState::enabled) {
    try {
      auto asking = claude.figmaStatus(*executable, workspacePath, readiness.inventory->figmaServer);
      readiness.figma = co_await std::move(asking);
    } catch (const std::exception& error) {
      readiness.figma = FigmaMcpFailed{platform::errorText(error)};
    }
  } else {
    readiness.figma = FigmaMcpMissing{};
  }
  co_return readiness;
}

awaitable<void> StoreScreenshotsSetup::probe(std::string workspacePath) {
  if (closed_) co_return;
  auto weak = weak_.weak();
  const auto generation = ++generation_;
  if (workspacePath_ != workspacePath) readiness_.reset();
  workspacePath_ = workspacePath;
  probing_ = true;
  notifyListeners();
  auto checking = check(std::move(workspacePath));
  auto result = co_await std::move(checking);
  if (!weak || closed_ || generation_ != generation) co_return;
  readiness_ = std::move(result);
  probing_ = false;
  notifyListeners();
}

awaitable<void> StoreScreenshotsSetup::ensureProbed(std::string workspacePath) {
  if (workspacePath_ == workspacePath && (readiness_ || probing_)) co_return;
  co_await probe(std::move(workspacePath));
}

std::string StoreScreenshotsSetup::cleanOutput(std::string_view chunk) {
  std::string withoutSequences;
  for (std::size_t i = 0; i < chunk.size();) {
    if (chunk[i] == '\x1B' && i + 1 < chunk.size() && chunk[i + 1] == '[') {
      auto j = i + 2;
      while (j < chunk.size() && chunk[j] >= 0x30 && chunk[j] <= 0x3F) ++j;
      while (j < chunk.size() && chunk[j] >= 0x20 && chunk[j] <= 0x2F) ++j;
      if (j < chunk.size() && chunk[j] >= 0x40 && chunk[j] <= 0x7E) {
        i = j + 1;
        continue;
      }
    }
    withoutSequences += chunk[i++];
  }
  std::string out;
  for (std::size_t i = 0; i < withoutSequences.size(); ++i) {
    const auto c = static_cast<unsigned char>(withoutSequences[i]);
    if (c == '\r' && i + 1 < withoutSequences.size() && withoutSequences[i + 1] == '\n') continue;  // CR LF → LF
    if ((c <= 0x08) || (c >= 0x0B && c <= 0x1F) || c == 0x7F) continue;
    out += static_cast<char>(c);
  }
  return out;
}

void StoreScreenshotsSetup::append(std::string_view chunk) {
  if (closed_) return;
  log_ += cleanOutput(chunk);
  const auto length = platform::utf16Length(log_);
  if (length > kLogLimit) log_.erase(0, platform::byteOffsetOfUtf16(log_, length - kLogLimit));
  notifyListeners();
}

awaitable<void> StoreScreenshotsSetup::install() {
  if (closed_ || installing_ || !readiness_ || !readiness_->executable || !workspacePath_) co_return;
  const auto steps = readiness_->missingSteps();
  if (steps.empty()) co_return;
  auto weak = weak_.weak();
  const auto executable = *readiness_->executable;
  const auto workspacePath = *workspacePath_;
  installing_ = true;
  error_.reset();
  gitHubAccessFailure_ = false;
  log_.clear();
  notifyListeners();
  auto cli = runner();
  try {
    for (const auto step : steps) {
      append("$ " + claudeSetupStepCommandLine(step) + "\n");
      CliRunOptions options{.workingDirectory = workspacePath,
                            .timeout = kInstallTimeout,
                            .onOutput = bindWeak(weak, [](StoreScreenshotsSetup& self, std::string_view chunk) {
                              self.append(chunk);
                            })};
      auto running = cli.run(executable, claudeSetupStepArguments(step), std::move(options));
      const auto result = co_await std::move(running);
      if (!weak) co_return;
      if (result.exitCode == 0) continue;
      gitHubAccessFailure_ = isGitHubAccessFailure(result.stdout + "\n" + result.stderr);
      error_ = std::string(claudeSetupStepLabel(step)) + "에 실패했어요(종료 코드 " + std::to_string(result.exitCode) +
               "). 아래 기록을 확인해 주세요.";
      break;
    }
  } catch (const CliTimeoutException& timeout) {
    if (!weak) co_return;
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(timeout.duration()).count();
    error_ = "설치 명령이 " + std::to_string(minutes) +
             "분 안에 끝나지 않아 멈췄어요. 터미널에서 같은 명령을 직접 실행해 확인해 주세요.";
  } catch (const std::exception& failure) {
    if (!weak) co_return;
    error_ = "설치 명령을 실행하지 못했어요. " + platform::errorText(failure);
  }
  if (!weak || closed_) co_return;
  installing_ = false;
  notifyListeners();
  tasks_.spawn(probe(workspacePath));
}

awaitable<void> StoreScreenshotsSetup::startFigmaLogin() {
  if (closed_ || !readiness_ || !readiness_->executable || !readiness_->inventory || !workspacePath_) co_return;
  if (loginSession_ && loginSession_->isRunning()) co_return;
  auto weak = weak_.weak();
  const auto workspacePath = *workspacePath_;
  error_.reset();
  notifyListeners();
  std::unique_ptr<PtyTerminalBackend> backend;
  try {
    auto request = ClaudeCli::loginRequest(*readiness_->executable, workspacePath, readiness_->inventory->figmaServer);
    auto starting = PtyTerminalBackend::start(options_.launcher(), std::move(request), *options_.clock);
    backend = co_await std::move(starting);
  } catch (const std::exception& failure) {
    if (!weak || closed_) co_return;
    error_ = "Figma 로그인을 시작하지 못했어요. " + platform::errorText(failure);
    notifyListeners();
    co_return;
  }
  if (!weak || closed_) {
    try {
      co_await backend->dispose();
    } catch (...) {
      platform::ignoreFailure("tarvik.store_screenshots", "a stale backend is let go whatever its disposal says");
    }
    co_return;
  }
  auto session = std::make_unique<TarvikXtermSession>(std::move(backend), options_.executor, *options_.clock);
  retire(std::move(loginSession_));
  loginSession_ = std::move(session);
  auto* watched = loginSession_.get();
  auto onExit = [watched, workspacePath](StoreScreenshotsSetup& self) {
    if (self.loginSession_.get() != watched || !watched->exitCode().value()) return;
    self.loginExit_.cancel();
    if (!self.closed_) self.tasks_.spawn(self.probe(workspacePath));
  };
  loginExit_ = loginSession_->exitCode().addListener([weak, onExit, executor = options_.executor] {
    boost::asio::post(executor, bindWeak(weak, onExit));
  });
  if (watched->exitCode().value()) boost::asio::post(options_.executor, bindWeak(weak, onExit));
  notifyListeners();
}

awaitable<void> StoreScreenshotsSetup::cancelFigmaLogin() {
  if (!loginSession_) co_return;
  co_await loginSession_->terminate();
}

void StoreScreenshotsSetup::closeFigmaLogin() {
  if (!loginSession_ || loginSession_->isRunning()) return;
  loginExit_.cancel();
  retire(std::move(loginSession_));
  notifyListeners();
}

void StoreScreenshotsSetup::retire(std::unique_ptr<TarvikXtermSession> session) {
  if (!session) return;
  retired_.push_back(std::move(session));
  while (retired_.size() > 2) {
    auto oldest = std::move(retired_.front());
    retired_.erase(retired_.begin());
    // Never cut short: a session half disposed leaves its process behind.
    tasks_.spawn(platform::runUncancellable(setupDisposeSession(std::move(oldest))));
  }
}

awaitable<void> StoreScreenshotsSetup::close() {
  if (closed_) co_return;
  closed_ = true;
  loginExit_.cancel();
  auto retired = std::move(retired_);
  retired_.clear();
  for (auto& session : retired) co_await setupDisposeSession(std::move(session));
  if (loginSession_) {
    try {
      co_await loginSession_->dispose();
    } catch (...) {
      platform::ignoreFailure("tarvik.store_screenshots",
                              "the setup closes whatever the login session's disposal says");
    }
  }
  tasks_.cancelAll();
  co_await tasks_.drain();
}

}  // namespace tarvik
