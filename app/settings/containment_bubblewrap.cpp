#include "app/settings/containment_bubblewrap.hpp"

#include "app/toolchain/environment_whitelist.hpp"
#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"
#include "platform/prefs/preferences_store.hpp"
#include "platform/process/child_process.hpp"

#include <boost/asio/this_coro.hpp>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace tarvik {

namespace {

namespace fs = std::filesystem;

constexpr const char* kContainmentLogger = "tarvik.settings.containment";

/// Whether bwrap can make the namespaces an agent needs here: where user namespaces are
/// not allowed it is installed but every launch would fail.
awaitable<bool> bubblewrapWorks(std::string bwrap) {
  try {
    platform::SpawnOptions options;
    options.program = std::move(bwrap);
    options.arguments = BubblewrapContainment::namespaceOptions(false);
    options.arguments.insert(options.arguments.end(), {"--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "true"});
    options.workingDirectory = "/";
    auto executor = co_await boost::asio::this_coro::executor;
    auto child = platform::ChildProcess::spawn(executor, options);
    child->closeStdin();
    const auto output = co_await platform::collectOutput(*child, std::chrono::seconds(10));
    if (output.exitCode == 0) co_return true;
    platform::logWarning(kContainmentLogger, "bwrap cannot contain agents here: " + output.standardError);
  } catch (const std::exception& error) {
    platform::logWarning(kContainmentLogger, "bwrap cannot contain agents here: " + platform::errorText(error));
  }
  co_return false;
}

/// The person's git identity in a file of the launcher's private folder, written anew
/// for each launch; empty when there is none.
std::string writeGitIdentity(const std::string& privateDirectory, const std::string& home,
                             const std::string& configHome) {
  const auto identity = agentGitIdentity(home, configHome);
  if (identity.empty()) return {};
  const auto path = fs::path(privateDirectory) / "gitconfig";
  const auto temporary = fs::path(privateDirectory) / "gitconfig.new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << identity;
    if (!out.flush()) return {};
  }
  std::error_code error;
  fs::rename(temporary, path, error);
  return error ? std::string() : path.string();
}

bool isExecutableFile(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> BubblewrapContainment::findBubblewrap(std::string_view searchPath) {
  while (true) {
    const auto colon = searchPath.find(':');
    const auto folder = searchPath.substr(0, colon);
    if (!folder.empty() && folder.front() == '/') {
      const auto candidate = fs::path(folder) / "bwrap";
      if (isExecutableFile(candidate)) return candidate.string();
    }
    if (colon == std::string_view::npos) return std::nullopt;
    searchPath.remove_prefix(colon + 1);
  }
}

std::vector<std::string> BubblewrapContainment::namespaceOptions(bool ownTerminal) {
  // A user namespace of its own, also under root, with no capability in it; its own
  // processes, System V IPC, host name and network. Without a terminal of its own, the
  // agent also leaves our session, so it has no controlling terminal to fake input on.
  std::vector<std::string> options{"--unshare-user", "--unshare-pid",      "--unshare-ipc", "--unshare-uts",
                                   "--unshare-net",  "--unshare-cgroup-try", "--die-with-parent"};
  if (!ownTerminal) options.emplace_back("--new-session");
  options.insert(options.end(), {"--cap-drop", "ALL", "--hostname", "tarvik-agent"});
  return options;
}

std::optional<ContainedLaunch> BubblewrapContainment::profileFor(const ProcessLaunchRequest& request,
                                                                 const EnvironmentMap& environment,
                                                                 const std::string& privateDirectory,
                                                                 std::optional<int> proxyPort) {
  if (!options_.bubblewrap) {
    if (preferences_->getBool(kAllowUncontainedKey).value_or(false)) return std::nullopt;
    throw ContainmentUnavailable(
        "bubblewrap(bwrap)을 찾을 수 없어 에이전트를 격리할 수 없다. bubblewrap 을 설치하거나, 설정에서 \"격리 없이 "
        "실행 허용\"을 켜라");
  }
  if (!proxyPort) throw ContainmentUnavailable("에이전트의 정책 프록시 포트를 알 수 없어 격리할 수 없다");
  if (!request.workingDirectory || request.workingDirectory->empty() || request.workingDirectory->front() != '/') {
    throw ContainmentUnavailable("작업 폴더(절대 경로)가 없는 에이전트 기동은 격리할 수 없다");
  }
  const auto socket = (fs::path(privateDirectory) / SeatbeltRuntime::kProxySocketName).string();
  const auto* home = findVariable(environment, "HOME");
  const auto* path = findVariable(environment, "PATH");
  const auto& limits = options_.limits;
  const auto* configHome = findVariable(environment, "XDG_CONFIG_HOME");
  const auto identity = writeGitIdentity(privateDirectory, home != nullptr ? *home : std::string(),
                                         configHome != nullptr ? *configHome : std::string());
  ContainedLaunch launch{*options_.bubblewrap, namespaceOptions(request.terminal)};
  auto view = containmentFileView({.home = home != nullptr ? *home : std::string(),
                                   .searchPath = path != nullptr ? *path : std::string(),
                                   .workTree = *request.workingDirectory,
                                   .readableFolders = request.readableFolders,
                                   .privateDirectory = privateDirectory,
                                   .relay = options_.relay,
                                   .executable = request.executable,
                                   .gitIdentity = identity,
                                   .limits = limits});
  launch.arguments.insert(launch.arguments.end(), std::make_move_iterator(view.begin()),
                          std::make_move_iterator(view.end()));
  launch.arguments.insert(launch.arguments.end(),
                          {"--", options_.relay, "--port", std::to_string(*proxyPort), "--socket", socket,
                           "--processes", std::to_string(limits.processes), "--memory",
                           std::to_string(limits.memoryBytes), "--file-size", std::to_string(limits.fileSizeBytes),
                           "--", request.executable});
  launch.arguments.insert(launch.arguments.end(), request.arguments.begin(), request.arguments.end());
  return launch;
}

awaitable<std::shared_ptr<SeatbeltProfileSource>> createAgentSeatbeltProfiles(platform::PreferencesStore& preferences,
                                                                               DesktopPlatform platform) {
  if (platform == DesktopPlatform::windows) co_return nullptr;
  const char* path = std::getenv("PATH");
  BubblewrapContainment::Options options{
      BubblewrapContainment::findBubblewrap(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin"), {}};
  // An unusable bwrap counts as none: the launch is refused (or runs uncontained when
  // allowed) instead of starting an agent that fails at once.
  if (options.bubblewrap) {
    // Awaited in a statement of its own: g++ 12 miscompiles a co_await inside && or ||.
    const bool works = co_await bubblewrapWorks(*options.bubblewrap);
    if (!works) options.bubblewrap.reset();
  }
  std::error_code ec;
  const auto self = fs::read_symlink("/proc/self/exe", ec);
  options.relay = ec ? std::string(BubblewrapContainment::kRelayName)
                     : (self.parent_path() / BubblewrapContainment::kRelayName).string();
  co_return std::make_shared<BubblewrapContainment>(preferences, std::move(options));
}

}  // namespace tarvik
