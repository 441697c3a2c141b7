#include "app/agent/views/managed_handoff_flow.hpp"

#include "platform/base/errors.hpp"

#include <algorithm>

namespace tarvik {

ManagedProviderChoices managedHandoffChoices(const ManagedAgentHost& host, bool revising) {
  const ManagedAgentHost::ProviderKey own{AgentBackendKind::tarvikAgent, "tarvik"};
  ManagedProviderChoices out;
  for (const auto& [key, provider] : host.providers()) {
    if ((key == own) == revising) out.emplace_back(key, provider);
  }
  return out;
}

std::optional<ManagedHandoffPacket> managedHandoffStartPacket(const ManagedAgentConversation& conversation,
                                                              const std::vector<ManagedFileProposal>& proposals) {
  if (conversation.handoff) return conversation.handoff->packet;
  std::string goal;
  auto first = std::find_if(conversation.messages.begin(), conversation.messages.end(),
                            [](const auto& m) { return m.fromUser; });
  if (first != conversation.messages.end()) goal = first->text;
  std::vector<std::string> paths;
  for (const auto& proposal : proposals) {
    if (proposal.context.sessionId != conversation.id || proposal.phase != ManagedEditPhase::applied) continue;
    for (const auto& reviewed : proposal.review.paths()) {
      const auto& path = reviewed.relativePath;
      if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
    }
  }
  std::string completed;
  if (!paths.empty()) {
    completed = "적용된 파일 " + std::to_string(paths.size()) + "개 · ";
    for (std::size_t i = 0; i < paths.size(); ++i) completed += (i ? " · " : "") + paths[i];
  }
  try {
    return ManagedHandoffPacket(std::move(completed), std::move(goal));
  } catch (const platform::ArgumentError&) {
    return std::nullopt;
  }
}

std::vector<std::string> managedHandoffTranscript(const ManagedAgentConversation& conversation) {
  std::vector<std::string> lines;
  for (const auto& m : conversation.messages) lines.push_back(std::string(m.fromUser ? "사용자" : "에이전트") + ": " + m.text);
  return lines;
}

awaitable<void> showManagedHandoff(engine::BuildContext& context, ManagedAgentHost& host, std::string sessionId,
                                   const ManagedAgentFileBridge* bridge, std::function<void(std::string)> select,
                                   bool revising) {
  auto conversation = host.conversation(sessionId);
  if (!conversation) co_return;
  auto packet = managedHandoffStartPacket(*conversation, bridge ? bridge->proposals() : std::vector<ManagedFileProposal>{});
  if (!packet) co_return;
  auto draft = co_await showManagedHandoffDialog(context, {.providers = managedHandoffChoices(host, revising),
                                                           .packet = *packet,
                                                           .transcript = managedHandoffTranscript(*conversation),
                                                           .revising = revising});
  if (!draft) co_return;
  try {
    if (revising) {
      co_await host.reviseHandoff(sessionId, draft->packet);
    } else {
      auto receiving = co_await host.handoff(draft->packet, draft->target, sessionId);
      if (receiving && select) select(receiving->id);
    }
  } catch (const std::exception&) {
    // The host's state and notice say what happened.
  }
}

}  // namespace tarvik
