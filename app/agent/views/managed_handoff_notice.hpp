#pragma once

#include "app/agent/managed_agent_host.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <string>

namespace tarvik {

/// Where a conversation's hand-over stands, shown at the top of its messages on both
/// sides: progress, failure (with retry and the way back on the source), the read-only or
/// taken-over notice, and the receiving agent's summary with "continue" and "revise".
class ManagedHandoffNotice final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    ManagedAgentHost* host = nullptr;
    std::string sessionId{};
    std::function<void(std::string)> onSelect{};
    /// Opens the hand-over dialog; `true` revises the summary.
    std::function<void(bool revising)> onOpenDialog{};
  };
  explicit ManagedHandoffNotice(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik
