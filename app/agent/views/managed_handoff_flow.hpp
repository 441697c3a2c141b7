#pragma once

#include "app/agent/managed_agent_file_bridge.hpp"
#include "app/agent/managed_agent_host.hpp"
#include "app/agent/views/managed_handoff_dialog.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// The providers a hand-over may go to: revising offers only the in-process agent's own,
/// handing over every other one.
ManagedProviderChoices managedHandoffChoices(const ManagedAgentHost& host, bool revising);

/// The packet the dialog starts from: the hand-over's own, else the first user message as
/// the goal and the files applied so far as the work done. None when the packet rules
/// refuse it.
std::optional<ManagedHandoffPacket> managedHandoffStartPacket(const ManagedAgentConversation& conversation,
                                                              const std::vector<ManagedFileProposal>& proposals);

/// "사용자: …" or "에이전트: …", one line per message.
std::vector<std::string> managedHandoffTranscript(const ManagedAgentConversation& conversation);

/// Opens the hand-over dialog for a conversation and passes its draft on: to
/// `reviseHandoff` when revising, else to `handoff`, selecting the conversation it returns.
/// A refused call ends quietly, without a selection change.
awaitable<void> showManagedHandoff(engine::BuildContext& context, ManagedAgentHost& host, std::string sessionId,
                                   const ManagedAgentFileBridge* bridge, std::function<void(std::string)> select,
                                   bool revising = false);

}  // namespace tarvik
