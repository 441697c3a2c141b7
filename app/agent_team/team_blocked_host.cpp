#include "app/agent_team/team_blocked_host.hpp"

#include <algorithm>
#include <vector>

namespace tarvik {

namespace {

constexpr std::string_view kBuildSwitch = "빌드 네트워크 허용";
constexpr std::string_view kLoginSwitch = "로그인 호스트 허용";

std::vector<std::string> labelParts(const std::string& label) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    const auto plus = label.find('+', start);
    parts.push_back(label.substr(start, plus == std::string::npos ? std::string::npos : plus - start));
    if (plus == std::string::npos) return parts;
    start = plus + 1;
  }
}

bool contains(const std::vector<std::string>& parts, std::string_view part) {
  return std::find(parts.begin(), parts.end(), part) != parts.end();
}

std::string joined(const std::vector<std::string>& names, std::string_view separator) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += separator;
    out += name;
  }
  return out;
}

}  // namespace

TeamBlockedHost TeamBlockedHost::fromEvent(const BlockedHostEvent& event) {
  return TeamBlockedHost{.host = event.host, .reason = event.reason, .port = event.port, .label = event.label};
}

std::optional<CodingAgent> TeamBlockedHost::provider() const {
  return platform::enumFromName<CodingAgent>(labelParts(label).front());
}

std::optional<std::string> TeamBlockedHost::note() const {
  const auto agent = provider();
  if (reason != BlockedHostReason::notAllowed || !agent) return std::nullopt;
  const auto catalogued = AgentHostCatalog::lookup(agentCliOf(*agent), host);
  const auto& defaults = SandboxDefaults::table();
  const auto buildHost =
      std::find_if(defaults.begin(), defaults.end(), [&](const DefaultHost& row) { return row.host == host; });
  const bool isBuildHost = buildHost != defaults.end();

  std::string description;
  if (catalogued && catalogued->access != AgentHostAccess::always) {
    description = catalogued->purpose;
  } else if (isBuildHost) {
    description = buildHost->purpose;
  } else {
    return std::nullopt;
  }

  const auto parts = labelParts(label);
  std::vector<std::string> switches;
  if (isBuildHost && !contains(parts, "build")) switches.emplace_back(kBuildSwitch);
  if (catalogued && catalogued->access == AgentHostAccess::loginOnly && !contains(parts, "login")) {
    switches.emplace_back(kLoginSwitch);
  }
  if (switches.empty()) return description;
  return description + " — 작업의 「" + joined(switches, "」 또는 「") + "」을 켜면 열려요.";
}

std::string teamNetworkSummary(const AgentNetworkPolicy& policy) {
  std::string out = "모델 호출 호스트는 항상 열려 있어요.";
  if (policy.build) {
    std::vector<std::string> uploads;
    for (const auto& row : policy.buildHosts()) {
      if (row.risk == UploadRisk::high) uploads.push_back(row.host);
    }
    out += " 빌드·패키지 호스트도 열려요.";
    out += " 업로드가 가능한 호스트(" + joined(uploads, " · ") + ")도 함께 열리니 신뢰하는 저장소에서만 켜세요.";
  } else {
    out += " 패키지·빌드 호스트(pub.dev, Gradle, CocoaPods 등)는 닫혀 있어 패키지를 받거나 빌드하는 명령이 실패할 수 있어요.";
  }
  if (policy.login) {
    std::vector<std::string> logins;
    for (const auto& row : policy.providerHosts()) {
      if (row.access == AgentHostAccess::loginOnly) logins.push_back(row.host);
    }
    out += " 로그인·토큰 갱신 호스트(" + joined(logins, " · ") + ")도 열려요.";
  }
  return out;
}

}  // namespace tarvik
