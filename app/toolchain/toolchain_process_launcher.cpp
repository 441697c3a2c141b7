#include "app/toolchain/toolchain_process_launcher.hpp"

#include "app/toolchain/environment_whitelist.hpp"
#include "app/toolchain/policy_proxy_server.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"
#include "platform/process/child_process.hpp"
#include "platform/text/utf8.hpp"

#include <signal.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using platform::ChildProcess;

constexpr const char* kLauncherLogger = "tarvik.toolchain.launcher";

constexpr const char* kAgentWithoutProxy =
    "집행 프로파일(agent)의 기동에 정책 프록시가 없다 — 에이전트의 네트워크 접근을 허용 호스트로 제한할 수 없다. PolicyProxyServer 를 "
    "넘기거나, 호스트 집행이 없음을 알고 있다면 allowUnenforcedAgentLaunch: true 로 명시하라. 조용히 열리는 경로는 두지 "
    "않는다.";

/// One started operating-system process behind the launched-process contract.
class IoLaunchedProcess final : public LaunchedProcess {
 public:
  explicit IoLaunchedProcess(std::unique_ptr<ChildProcess> child) : child_(std::move(child)) {}

  awaitable<void> writeStdin(std::string bytes) override { return child_->writeStdin(std::move(bytes)); }
  void closeStdin() override { child_->closeStdin(); }
  awaitable<std::optional<std::string>> readStdout() override { return child_->readStdout(); }
  awaitable<std::optional<std::string>> readStderr() override { return child_->readStderr(); }
  awaitable<int> exitCode() override { return child_->wait(); }
  int pid() const override { return child_->pid(); }
  bool kill() override { return child_->signalGroup(SIGTERM); }

 private:
  std::unique_ptr<ChildProcess> child_;
};

/// The PATH that the user's login shell sets up, learned by running `env` in it.
awaitable<std::optional<std::string>> probeLoginPath(boost::asio::any_io_executor executor, EnvironmentMap parent,
                                                     platform::Duration timeout) {
  const auto shell = resolvePosixLoginShell(parent, currentUserPasswordShell());
  platform::SpawnOptions options{executableOf(shell), {"-l", "-c", "env"}, std::nullopt,
                                 EnvironmentWhitelist::forPlatform(DesktopPlatform::linuxDesktop).filter(parent)};
  std::optional<platform::ProcessOutput> output;
  try {
    auto child = ChildProcess::spawn(executor, options);
    child->closeStdin();
    output = co_await platform::collectOutput(*child, timeout);
  } catch (const std::exception& e) {
    platform::logWarning(kLauncherLogger, "login shell PATH probe failed: " + platform::errorText(e));
    co_return std::nullopt;
  }
  if (output->exitCode != 0) {
    platform::logWarning(kLauncherLogger, "login shell PATH probe exited with " + std::to_string(output->exitCode));
    co_return std::nullopt;
  }
  // Profile scripts may print first; `env` prints last, so the last PATH line wins.
  std::optional<std::string> path;
  std::string_view rest = output->standardOutput;
  while (!rest.empty()) {
    const auto newline = rest.find('\n');
    const auto line = rest.substr(0, newline);
    if (line.starts_with("PATH=") && line.size() > 5) path = std::string(line.substr(5));
    if (newline == std::string_view::npos) break;
    rest.remove_prefix(newline + 1);
  }
  co_return path;
}

awaitable<std::optional<std::string>> nothingLearned() { co_return std::nullopt; }

/// What a person's tools find the person's session by: a contained agent gets none of
/// them. Its runtime folder holds the session bus and the keyring; the display and the SSH
/// agent would let it act as the person. Its folders for settings and caches are the
/// defaults in its private home.
constexpr std::array<std::string_view, 10> kSessionVariables{
    "XDG_RUNTIME_DIR", "DISPLAY",         "WAYLAND_DISPLAY", "XAUTHORITY",    "SSH_AUTH_SOCK",
    "DBUS_SESSION_BUS_ADDRESS", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"};

void withoutSessionVariables(EnvironmentMap& environment) {
  std::erase_if(environment, [](const auto& entry) {
    return std::find(kSessionVariables.begin(), kSessionVariables.end(), entry.first) != kSessionVariables.end();
  });
}

bool isExistingFile(const std::string& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !fs::is_directory(path, ec);
}

}  // namespace

ToolchainProcessLauncher::ToolchainProcessLauncher(boost::asio::any_io_executor executor, Options options)
    : executor_(std::move(executor)),
      parentEnvironment_(options.parentEnvironment ? std::move(*options.parentEnvironment)
                                                   : currentProcessEnvironment()),
      platform_(options.platform),
      ptySpawner_(std::move(options.ptySpawner)),
      policyProxy_(std::move(options.policyProxy)),
      probeTimeout_(options.loginShellProbeTimeout) {
  if (options.seatbeltProfiles) {
    containment_ = std::make_unique<SeatbeltRuntime>(std::move(options.seatbeltProfiles), platform_);
  }
}

ToolchainProcessLauncher::~ToolchainProcessLauncher() = default;

awaitable<void> ToolchainProcessLauncher::adoptLoginShellPath() {
  // Not a coroutine: the probe starts on the call, whether or not the result is awaited.
  if (!probe_) {
    probe_ = platform::SharedResult<std::optional<std::string>>::start(
        executor_, platform_ == DesktopPlatform::windows ? nothingLearned()
                                                          : probeLoginPath(executor_, parentEnvironment_, probeTimeout_));
  }
  return awaitLoginShellPath();
}

awaitable<void> ToolchainProcessLauncher::awaitLoginShellPath() {
  if (!probe_) co_return;
  auto probe = *probe_;
  auto learned = co_await probe.get();
  if (learned) loginShellPath_ = std::move(learned);
}

EnvironmentMap ToolchainProcessLauncher::resolveEnvironment(const ProcessLaunchRequest& request) const {
  const auto whitelist = EnvironmentWhitelist::forPlatform(platform_, request.terminal);
  auto result = whitelist.filter(parentEnvironment_);
  if (loginShellPath_) setVariable(result, "PATH", *loginShellPath_);
  if (request.profile == SandboxProfile::agent) {
    if (!policyProxy_) throw platform::StateError(kAgentWithoutProxy);
    for (auto& [name, value] : policyProxy_->environmentOverrides()) {
      if (whitelist.allows(name)) setVariable(result, name, value);
    }
  }
  for (const auto& [name, value] : request.environment) {
    if (!whitelist.allows(name)) throw EnvironmentNotAllowed(name);
    setVariable(result, name, value);
  }
  return result;
}

std::optional<ContainedLaunch> ToolchainProcessLauncher::contain(const ProcessLaunchRequest& request,
                                                                 EnvironmentMap& environment) {
  if (request.profile != SandboxProfile::agent || !containment_ || !containment_->requiresContainment()) {
    return std::nullopt;
  }
  auto port = proxyPortOf(environment);
  if (!port && policyProxy_) port = policyProxy_->port();
  // A contained agent has no route to our loopback: the proxy is offered on its Unix
  // socket in the runtime's private folder as well.
  if (policyProxy_) policyProxy_->listenOnUnixSocket(containment_->proxySocketPath());
  auto contained = containment_->contain(request, environment, port);
  if (contained) withoutSessionVariables(environment);
  return contained;
}

awaitable<std::unique_ptr<LaunchedProcess>> ToolchainProcessLauncher::start(ProcessLaunchRequest request) {
  co_await awaitLoginShellPath();
  auto environment = resolveEnvironment(request);
  auto contained = contain(request, environment);
  platform::SpawnOptions options{contained ? contained->executable : request.executable,
                                 contained ? contained->arguments : request.arguments, request.workingDirectory,
                                 std::move(environment)};
  // A contained agent never shares our session, so it has no terminal of ours.
  options.newSession = request.newSession || contained.has_value();
  co_return std::make_unique<IoLaunchedProcess>(ChildProcess::spawn(executor_, options));
}

awaitable<ProcessRunResult> ToolchainProcessLauncher::run(ProcessLaunchRequest request) {
  co_await awaitLoginShellPath();
  auto environment = resolveEnvironment(request);
  auto contained = contain(request, environment);
  platform::SpawnOptions options{contained ? contained->executable : request.executable,
                                 contained ? contained->arguments : request.arguments, request.workingDirectory,
                                 std::move(environment)};
  options.newSession = request.newSession || contained.has_value();
  auto child = ChildProcess::spawn(executor_, options);
  child->closeStdin();
  auto output = co_await platform::collectOutput(*child);
  ProcessRunResult result;
  result.exitCode = output.exitCode;
  result.stdout = platform::decodeUtf8Strict(output.standardOutput);
  result.stderr = platform::decodeUtf8Strict(output.standardError);
  co_return result;
}

awaitable<std::unique_ptr<PtyHandle>> ToolchainProcessLauncher::startPty(PtyLaunchRequest request) {
  if (!ptySpawner_) throw PtyUnavailable("이 런처에 PTY spawner 가 주입되지 않았다 — 터미널을 열 수 없다");
  co_await awaitLoginShellPath();
  const auto& process = request.process;
  auto environment = resolveEnvironment(process);

  const char separator = platform_ == DesktopPlatform::windows ? '\\' : '/';
  if (process.executable.find(separator) != std::string::npos && !isExistingFile(process.executable)) {
    throw platform::ArgumentError("executable", "실행 파일이 없다", process.executable);
  }
  if (process.workingDirectory) {
    std::error_code ec;
    if (!fs::is_directory(*process.workingDirectory, ec)) {
      throw platform::ArgumentError("workingDirectory", "존재하지 않는 디렉터리에서 터미널을 열 수 없다");
    }
  }

  std::vector<std::string> arguments;
  if (request.login && platform_ != DesktopPlatform::windows && takesLoginFlag(process.executable)) {
    arguments.push_back("-l");
  }
  arguments.insert(arguments.end(), process.arguments.begin(), process.arguments.end());
  auto withLogin = process;
  withLogin.arguments = arguments;
  // The pseudo-terminal is the child's own: it stays the child's controlling terminal.
  withLogin.terminal = true;
  auto contained = contain(withLogin, environment);

  ResolvedPtyLaunch launch{contained ? contained->executable : process.executable,
                           contained ? std::move(contained->arguments) : std::move(arguments),
                           process.workingDirectory, std::move(environment), request.rows, request.columns};
  co_return ptySpawner_->spawnPty(launch);
}

}  // namespace tarvik
