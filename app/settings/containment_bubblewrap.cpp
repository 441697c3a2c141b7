#include "app/settings/containment_bubblewrap.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"
#include "platform/prefs/preferences_store.hpp"
#include "platform/process/child_process.hpp"

#include <boost/asio/this_coro.hpp>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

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
    options.arguments = {"--unshare-net", "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "true"};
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

std::optional<ContainedLaunch> BubblewrapContainment::profileFor(const ProcessLaunchRequest& request,
                                                                 const EnvironmentMap&,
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
  const auto& work = *request.workingDirectory;
  const auto socket = (fs::path(privateDirectory) / SeatbeltRuntime::kProxySocketName).string();
  ContainedLaunch launch{*options_.bubblewrap,
                         {"--die-with-parent", "--unshare-net",
                          // Everything read-only, then what the agent may have: its own
                          // /dev, /proc and /tmp, its working folder, and the proxy's
                          // socket folder and the relay (bound after /tmp, which may hold
                          // them).
                          "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "--tmpfs", "/tmp",
                          "--bind", work, work, "--ro-bind", privateDirectory, privateDirectory, "--ro-bind",
                          options_.relay, options_.relay, "--chdir", work,
                          "--", options_.relay, "--port", std::to_string(*proxyPort), "--socket", socket, "--",
                          request.executable}};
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
