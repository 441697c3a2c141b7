#include "app/toolchain/egress_host_policy.hpp"

#include <algorithm>
#include <cctype>

namespace tarvik {
namespace {

using enum BuildTarget;
using enum UploadRisk;
using enum AgentHostAccess;

const char* const kGeneralUploadNote =
    "공격자 토큰으로 push·gist·이슈를 올릴 수 있는 범용 업로드 호스트입니다. 에이전트 기본 허용에서 빼고 「빌드 네트워크 "
    "허용」을 켠 작업에서만 엽니다.";
const char* const kMavenNote = "읽기용 호스트입니다. 게시는 별도 호스트·계정으로 합니다.";

const char* const kApiKeyNote =
    "자기 API 키를 가진 공격자가 Files API 등으로 올릴 수 있습니다. 모델 호출에 필요해 열어 둘 수밖에 없는 잔여 "
    "위험입니다.";
const char* const kAccountNote = "제공자 계정 호스트입니다. 로그인할 때만 열어 줍니다.";
const char* const kBuildOnlyNote =
    "범용 업로드 호스트입니다 — 공격자 토큰으로 push·gist 를 할 수 있어 기본으로 막고, 작업의 「빌드 네트워크 허용」을 켤 "
    "때만 열립니다.";

const std::vector<DefaultHost> kDefaultHosts{
    {"pub.dev", {all}, "패키지 메타데이터·아카이브", medium,
     "자기 토큰을 가진 공격자가 pub publish 로 패키지에 실어 올릴 수 있습니다."},
    {"storage.googleapis.com", {all}, "Flutter SDK·엔진 아티팩트, Flutter Android Maven 저장소(download.flutter.io)",
     high,
     "서명 URL 로 임의 버킷에 올릴 수 있는 범용 업로드 호스트입니다. 에이전트 기본 허용에서 빼고 「빌드 네트워크 허용」을 "
     "켠 작업에서만 엽니다."},
    {"github.com", {all}, "git 소스 의존성, Flutter 버전 확인, Gradle 배포본 리다이렉트 경유", high, kGeneralUploadNote},
    {"services.gradle.org", {android}, "Gradle wrapper (리다이렉트만 발급)", low, "리다이렉트만 발급하는 읽기 전용 호스트입니다."},
    {"release-assets.githubusercontent.com", {android}, "Gradle zip 바이트 — services.gradle.org 의 307 리다이렉트 대상",
     low, "릴리스 자산을 내려받는 읽기 전용 CDN 입니다."},
    {"objects.githubusercontent.com", {android}, "위 호스트의 구 버전 — 방어적 허용", low, "내려받기 전용 CDN 입니다."},
    {"dl.google.com", {android}, "Google Maven(/dl/android/maven2/), Android SDK 저장소", low,
     "읽기 전용 다운로드 호스트입니다."},
    {"repo.maven.apache.org", {android}, "Maven Central", low, kMavenNote},
    {"repo1.maven.org", {android}, "Maven Central 대체 엔드포인트", low, kMavenNote},
    {"plugins.gradle.org", {android}, "Gradle 플러그인 포털", low,
     "플러그인을 내려받는 용도로만 취급합니다. 게시는 별도 인증 API 입니다."},
    {"plugins-artifacts.gradle.org", {android}, "위 포털의 303 리다이렉트 대상", low, "내려받기 전용 리다이렉트 대상입니다."},
    {"cdn.cocoapods.org", {applePlatform}, "pod install", low, "읽기 전용 CDN 입니다."},
    {"trunk.cocoapods.org", {applePlatform}, "pod trunk 조회 — 실측", medium,
     "자기 토큰을 가진 공격자가 pod trunk push 로 올릴 수 있습니다."},
    {"api.github.com", {applePlatform}, "pod 가 실제로 호출하는 GitHub REST API — 세 OS 실측", high,
     "gist·이슈·릴리스를 올릴 수 있는 범용 업로드 호스트입니다. 에이전트 기본 허용에서 빼고 「빌드 네트워크 허용」을 켠 "
     "작업에서만 엽니다."},
};

const std::vector<AgentHost> kClaudeHosts{
    {"api.anthropic.com", always, "Claude Code 모델 호출 (Messages API)", medium, kApiKeyNote},
    {"claude.ai", loginOnly, "OAuth 로그인 승인 (구독 계정)", medium, kAccountNote},
    {"console.anthropic.com", loginOnly, "OAuth 로그인 · API 콘솔 계정", medium, kAccountNote},
    {"platform.claude.com", loginOnly, "OAuth 토큰 발급 · 갱신", medium, kAccountNote},
};

const std::vector<AgentHost> kCodexHosts{
    {"api.openai.com", always, "Codex 모델 호출 (Responses API · WebSocket)", medium, kApiKeyNote},
    {"chatgpt.com", always, "ChatGPT 계정으로 로그인했을 때의 Codex 백엔드", medium, kApiKeyNote},
    {"auth.openai.com", loginOnly, "OAuth 로그인 · 토큰 갱신", medium, kAccountNote},
    {"github.com", denied,
     "Codex 가 시작할 때 큐레이티드 플러그인 저장소(openai/plugins)를 git 으로 동기화합니다. 모델 호출과는 별개의 요청이라 "
     "막아 둡니다.",
     high, kBuildOnlyNote},
    {"api.github.com", denied,
     "Codex 의 플러그인 아카이브 내려받기와 새 버전 확인(releases/latest) 요청입니다. 모델 호출과는 별개라 막아 둡니다.", high,
     kBuildOnlyNote},
};

const std::vector<AgentHost> kOpencodeHosts{
    {"opencode.ai", always, "OpenCode 모델 카탈로그 조회 — 기동 때 요청", low,
     "카탈로그 조회로만 관측됐습니다. 업로드 경로는 확인하지 못했습니다."},
    {"api.opencode.ai", always, "OpenCode Zen 게이트웨이 · 세션 공유", medium,
     "계정 키가 있으면 세션을 공유(업로드)할 수 있는 제공자 호스트입니다."},
    {"models.dev", always, "제공자 · 모델 메타데이터 조회", low, "읽기용 조회 호스트입니다."},
    {"api.anthropic.com", always, "선택한 모델이 Anthropic 일 때의 제공자 API", medium, kApiKeyNote},
    {"api.openai.com", always, "선택한 모델이 OpenAI 일 때의 제공자 API", medium, kApiKeyNote},
    {"registry.npmjs.org", always, "OpenCode 가 실행 중 제공자 SDK 를 npm 으로 설치합니다", medium,
     "공격자 토큰으로 npm publish 를 할 수 있습니다. OpenCode 에 한정한 잔여 위험이며, 설치를 ADE 가 미리 하는 방안은 따로 "
     "검토합니다."},
};

std::vector<AgentHost> withAccess(AgentCli cli, AgentHostAccess access) {
  std::vector<AgentHost> out;
  for (const auto& row : AgentHostCatalog::of(cli)) {
    if (row.access == access) out.push_back(row);
  }
  return out;
}

}  // namespace

bool DefaultHost::neededFor(const std::set<BuildTarget>& wanted) const {
  if (targets.contains(all)) return true;
  return std::any_of(targets.begin(), targets.end(), [&](BuildTarget t) { return wanted.contains(t); });
}

const std::vector<DefaultHost>& SandboxDefaults::table() { return kDefaultHosts; }

std::vector<DefaultHost> SandboxDefaults::hostsFor(const std::set<BuildTarget>& targets) {
  std::vector<DefaultHost> out;
  for (const auto& row : kDefaultHosts) {
    if (row.neededFor(targets)) out.push_back(row);
  }
  return out;
}

HostAllowList SandboxDefaults::composeAllowedHosts(const std::set<BuildTarget>& targets,
                                                   const std::vector<std::string>& userAdded) {
  std::vector<std::string> hosts;
  for (const auto& row : hostsFor(targets)) hosts.push_back(row.host);
  hosts.insert(hosts.end(), userAdded.begin(), userAdded.end());
  return HostAllowList(hosts);
}

const std::vector<AgentHost>& AgentHostCatalog::of(AgentCli cli) {
  switch (cli) {
    case AgentCli::claude:
      return kClaudeHosts;
    case AgentCli::codex:
      return kCodexHosts;
    case AgentCli::opencode:
      return kOpencodeHosts;
  }
  return kClaudeHosts;
}

std::vector<AgentHost> AgentHostCatalog::defaultHosts(AgentCli cli) { return withAccess(cli, always); }

std::vector<AgentHost> AgentHostCatalog::loginHosts(AgentCli cli) { return withAccess(cli, loginOnly); }

std::optional<AgentHost> AgentHostCatalog::lookup(AgentCli cli, std::string_view host) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const auto first = host.find_first_not_of(blanks);
  std::string wanted = first == std::string_view::npos
                           ? std::string()
                           : std::string(host.substr(first, host.find_last_not_of(blanks) - first + 1));
  std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& row : of(cli)) {
    if (row.host == wanted) return row;
  }
  return std::nullopt;
}

std::string AgentNetworkPolicy::key() const {
  std::string out(platform::enumValueName(cli));
  if (login) out += "+login";
  if (build) out += "+build";
  return out;
}

std::vector<AgentHost> AgentNetworkPolicy::providerHosts() const {
  auto hosts = AgentHostCatalog::defaultHosts(cli);
  if (login) {
    auto extra = AgentHostCatalog::loginHosts(cli);
    hosts.insert(hosts.end(), extra.begin(), extra.end());
  }
  return hosts;
}

std::vector<DefaultHost> AgentNetworkPolicy::buildHosts() const {
  if (!build) return {};
  return SandboxDefaults::hostsFor({all, android, applePlatform});
}

HostAllowList AgentNetworkPolicy::allowList() const {
  std::vector<std::string> hosts;
  for (const auto& row : providerHosts()) hosts.push_back(row.host);
  for (const auto& row : buildHosts()) hosts.push_back(row.host);
  return HostAllowList(hosts);
}

}  // namespace tarvik
