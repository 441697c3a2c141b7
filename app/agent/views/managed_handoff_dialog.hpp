#pragma once

#include "app/agent/managed_agent_host.hpp"
#include "app/agent/managed_handoff.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

using ManagedProviderChoices = std::vector<std::pair<ManagedAgentHost::ProviderKey, AgentProvider>>;

/// Prepares what another agent is told when a conversation moves to it: the target, the
/// four parts of the packet (each can be left out) and, on request, the transcript. It
/// closes through `onClose` with a draft, or with none when cancelled; a packet the rules
/// refuse keeps the dialog open with an error line.
class ManagedHandoffDialog final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    ManagedProviderChoices providers;
    ManagedHandoffPacket packet;
    std::vector<std::string> transcript{};
    bool revising = false;
    std::function<void(std::optional<ManagedHandoffDraft>)> onClose{};
  };
  explicit ManagedHandoffDialog(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The provider chosen at first: the first "codex", else the first one.
  static std::optional<std::size_t> initialChoice(const ManagedProviderChoices& providers);

  Props props;
};

/// Shows the dialog over `context`'s navigator; none when it was cancelled or dismissed.
awaitable<std::optional<ManagedHandoffDraft>> showManagedHandoffDialog(engine::BuildContext& context,
                                                                       ManagedHandoffDialog::Props props);

}  // namespace tarvik
