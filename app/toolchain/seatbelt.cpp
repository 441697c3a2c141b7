#include "app/toolchain/seatbelt.hpp"

#include "app/toolchain/environment_whitelist.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/paths/xdg.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <system_error>

namespace tarvik {

SeatbeltRuntime::SeatbeltRuntime(std::shared_ptr<SeatbeltProfileSource> source, DesktopPlatform platform)
    : source_(std::move(source)), platform_(platform) {}

SeatbeltRuntime::~SeatbeltRuntime() {
  if (directory_) {
    std::error_code ignored;
    std::filesystem::remove_all(*directory_, ignored);
  }
}

const std::string& SeatbeltRuntime::privateDirectory() {
  if (!directory_) {
    const auto runtime = platform::xdgRuntimeDir();
    if (runtime.empty()) throw ContainmentUnavailable("XDG_RUNTIME_DIR 가 없어 격리용 비공개 폴더를 만들 수 없다");
    auto pattern = (runtime / "tarvik-agent-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw ContainmentUnavailable("격리 프로파일 디렉터리를 만들 수 없다: " + std::generic_category().message(errno));
    }
    directory_ = pattern;
  }
  return *directory_;
}

std::string SeatbeltRuntime::proxySocketPath() {
  return (std::filesystem::path(privateDirectory()) / kProxySocketName).string();
}

std::optional<ContainedLaunch> SeatbeltRuntime::contain(const ProcessLaunchRequest& request,
                                                        const EnvironmentMap& environment,
                                                        std::optional<int> proxyPort) {
  if (request.profile != SandboxProfile::agent) return std::nullopt;
  const auto& directory = privateDirectory();
  try {
    return source_->profileFor(request, environment, directory, proxyPort);
  } catch (const ContainmentUnavailable&) {
    throw;
  } catch (const std::exception& e) {
    throw ContainmentUnavailable(std::string("격리 프로파일 공급자가 실패했다: ") + e.what());
  }
}

std::optional<int> proxyPortOf(const EnvironmentMap& environment) {
  for (const char* name : {"HTTPS_PROXY", "https_proxy", "HTTP_PROXY", "http_proxy"}) {
    const auto* value = findVariable(environment, name);
    if (value == nullptr) continue;
    auto url = boost::urls::parse_uri(*value);
    if (!url || !url->has_port()) continue;
    std::string host = url->host_address();
    std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
    if (host != "127.0.0.1" && host != "localhost" && host != "::1") continue;
    const auto text = std::string(url->port());
    if (text.empty() || text.size() > 5) continue;
    if (const int port = std::stoi(text); port >= 1 && port <= 65535) return port;
  }
  return std::nullopt;
}

}  // namespace tarvik
