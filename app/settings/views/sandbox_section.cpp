#include "app/settings/views/sandbox_section.hpp"

#include "app/settings/views/network_policy_dialog.hpp"

#include <array>
#include <utility>

namespace tarvik {

namespace sandbox_section_view_detail {

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kShortPurposes{{
    {"pub.dev", "패키지 메타데이터"},
    {"storage.googleapis.com", "Dart SDK · Flutter 아티팩트"},
    {"github.com", "git 의존성 · 버전 확인"},
    {"services.gradle.org", "Gradle wrapper"},
    {"dl.google.com", "Google Maven · SDK"},
    {"repo.maven.apache.org", "Maven Central"},
    {"cdn.cocoapods.org", "pod install"},
    {"api.github.com", "CocoaPods 조회"},
}};

constexpr std::array<std::pair<BuildTarget, std::string_view>, 3> kGroupLabels{{
    {BuildTarget::all, "모든 대상"},
    {BuildTarget::android, "Android"},
    {BuildTarget::applePlatform, "Apple 플랫폼"},
}};

}  // namespace sandbox_section_view_detail

std::string_view uploadRiskLabel(UploadRisk risk) {
  switch (risk) {
    case UploadRisk::high: return "업로드 위험 높음";
    case UploadRisk::medium: return "업로드 위험 중간";
    case UploadRisk::low: return "업로드 위험 낮음";
  }
  return "";
}

std::string_view agentHostAccessLabel(AgentHostAccess access) {
  switch (access) {
    case AgentHostAccess::always: return "기본 허용";
    case AgentHostAccess::loginOnly: return "로그인할 때만";
    case AgentHostAccess::denied: return "기본 차단";
  }
  return "";
}

std::optional<std::string_view> sandboxShortPurpose(std::string_view host) {
  for (const auto& [name, purpose] : sandbox_section_view_detail::kShortPurposes) {
    if (name == host) return purpose;
  }
  return std::nullopt;
}

std::vector<views::TarvikSandboxGroup> sandboxSummaryGroups() {
  std::vector<views::TarvikSandboxGroup> groups;
  for (const auto& [target, label] : sandbox_section_view_detail::kGroupLabels) {
    views::TarvikSandboxGroup group{.hosts = {}, .id = std::string(platform::enumValueName(target)), .label = std::string(label)};
    for (const DefaultHost& entry : SandboxDefaults::table()) {
      if (!entry.targets.contains(target)) continue;
      const auto purpose = sandboxShortPurpose(entry.host);
      if (!purpose) continue;
      group.hosts.push_back(
          {.host = entry.host, .reason = std::string(*purpose) + " · " + std::string(uploadRiskLabel(entry.risk))});
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

engine::WidgetRef SandboxSection::build(engine::BuildContext& context) const {
  return views::TarvikSandboxSection({.groups = sandboxSummaryGroups(),
                                      .hostCount = kHostCount,
                                      .onShowPolicy = [&context] { showNetworkPolicyDialog(context); }});
}

}  // namespace tarvik
