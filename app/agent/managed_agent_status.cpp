#include "app/agent/managed_agent_status.hpp"

#include "app/agent/managed_agent_host.hpp"

namespace tarvik {

std::string managedAgentStatus(const ManagedAgentConversation& conversation) {
  if (conversation.handoff) {
    switch (conversation.handoff->phase) {
      case ManagedHandoffPhase::receiving:
        return "넘기는 중";
      case ManagedHandoffPhase::review:
        return "확인 필요";
      case ManagedHandoffPhase::failed:
        return "전달 실패";
      case ManagedHandoffPhase::ready:
        break;
    }
  }
  if (conversation.awaitingApproval()) return "확인 대기";
  switch (conversation.phase) {
    case ManagedAgentPhase::starting:
      return "준비 중";
    case ManagedAgentPhase::authenticationRequired:
      return "인증 필요";
    case ManagedAgentPhase::responding:
      return "진행 중";
    case ManagedAgentPhase::idle:
      return "대기";
    case ManagedAgentPhase::stopped:
      return "멈춤";
    case ManagedAgentPhase::failed:
      return "실패";
    case ManagedAgentPhase::closed:
      return "중단됨";
  }
  return "중단됨";
}

std::optional<std::string> managedHandoffPlaceholder(const ManagedAgentConversation& conversation) {
  const auto& state = conversation.handoff;
  if (!state) return std::nullopt;
  if (state->sourceSessionId == conversation.id && (conversation.stopping || conversation.shutDown)) {
    return "쓰기를 멈춘 세션이에요";
  }
  if (state->phase == ManagedHandoffPhase::review || state->phase == ManagedHandoffPhase::receiving) {
    return "인수인계 요약을 먼저 확인해 주세요";
  }
  return std::nullopt;
}

}  // namespace tarvik
