#pragma once

#include "app/settings/agent_settings_store.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

class AgentTeamFeature;
class WorkspaceTrustStore;
struct KnowledgeTrace;

/// The agent-team page as the main window places it: opens the feature once and shows
/// the page over its controller, a waiting line meanwhile, or why it could not open.
class AgentTeamLoader final : public engine::StatefulWidget {
 public:
  static constexpr std::string_view kLoading = "멀티에이전트 기록을 불러오는 중…";
  static constexpr std::string_view kFailedPrefix = "멀티에이전트 기록을 열 수 없습니다. ";
  static constexpr std::string_view kOpenCodeTrustNote =
      "OpenCode 는 제한 모드로 실행할 수 없어요. 이 저장소를 신뢰해야 실행할 수 있어요. 다른 에이전트만 고르면 제한 "
      "모드로 실행해요.";

  struct Props {
    engine::Key key{};
    /// Must outlive the loader.
    AgentTeamFeature* feature = nullptr;
    std::optional<std::string> projectPath{};
    std::function<void(const std::string&)> onOpenWorktree{};
    std::function<void()> onChooseProject{};
    std::function<void()> onAgentSettings{};
    std::function<void(std::shared_ptr<const KnowledgeTrace>)> onShowEvidence{};
    /// Must outlive the loader; none asks nothing and runs restricted.
    const WorkspaceTrustStore* trustStore = nullptr;
    std::optional<AgentSettingsStore> settingsStore{};
  };
  explicit AgentTeamLoader(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
