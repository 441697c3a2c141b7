#pragma once

#include "app/agent/managed_agent_file_bridge.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace tarvik {

/// "승인 필요", "적용됨", …: what the review shows for a proposal's phase.
std::string_view managedEditPhaseLabel(ManagedEditPhase phase);

/// The page on which the user reviews one managed session's proposed file changes and
/// allows or refuses them. It holds no data: every bridge notification rebuilds it from
/// the bridge's proposals, and decisions go back through `decide`.
class ManagedFileReviewPage final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    ManagedAgentFileBridge* bridge = nullptr;
    std::string sessionId{};
    std::string title{};
    /// Called after the frame with the ids of the shown proposals whenever that set changes.
    std::function<void(const std::set<std::string>&)> onPresented{};
    /// Given: the page offers "편집기로 돌아가기".
    std::function<void()> onReturn{};
  };
  explicit ManagedFileReviewPage(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
