#pragma once

#include "app/toolchain/egress_host_policy.hpp"
#include "app/views/tarvik_sandbox_section.hpp"

#include "engine/widgets/framework.hpp"

#include <optional>
#include <string_view>
#include <vector>

namespace tarvik {

/// "업로드 위험 높음", "업로드 위험 중간" or "업로드 위험 낮음".
std::string_view uploadRiskLabel(UploadRisk risk);
/// "기본 허용", "로그인할 때만" or "기본 차단".
std::string_view agentHostAccessLabel(AgentHostAccess access);
/// The summary's short purpose of a main build host; none for the hosts only the whole
/// policy lists.
std::optional<std::string_view> sandboxShortPurpose(std::string_view host);
/// One group per build target (all, Android, Apple platforms): the target's catalogued
/// hosts that have a short purpose, each with that purpose and its upload risk. A group
/// without such hosts is still there, empty.
std::vector<views::TarvikSandboxGroup> sandboxSummaryGroups();

/// The "샌드박스" section of the settings page: a read-only summary of the main build hosts
/// agents may reach through the policy proxy, and a button that opens the whole network
/// policy. It stores and changes nothing.
class SandboxSection final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
  };
  SandboxSection() : SandboxSection(Props{}) {}
  explicit SandboxSection(Props p) : StatelessWidget(p.key), props(p) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// The size of the build-host catalogue, which the summary's button names.
  static constexpr int kHostCount = 14;
  Props props;
};

}  // namespace tarvik
