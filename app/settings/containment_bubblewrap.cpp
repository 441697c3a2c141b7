#include "app/settings/containment_bubblewrap.hpp"

#include "platform/prefs/preferences_store.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace tarvik {

namespace {

namespace fs = std::filesystem;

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
                          // socket folder (bound after /tmp, which may hold it).
                          "--ro-bind", "/", "/", "--dev", "/dev", "--proc", "/proc", "--tmpfs", "/tmp",
                          "--bind", work, work, "--ro-bind", privateDirectory, privateDirectory, "--chdir", work,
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
  std::error_code ec;
  const auto self = fs::read_symlink("/proc/self/exe", ec);
  options.relay = ec ? std::string(BubblewrapContainment::kRelayName)
                     : (self.parent_path() / BubblewrapContainment::kRelayName).string();
  co_return std::make_shared<BubblewrapContainment>(preferences, std::move(options));
}

}  // namespace tarvik
