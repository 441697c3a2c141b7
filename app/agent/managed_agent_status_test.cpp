#include "app/agent/managed_agent_status.hpp"

#include "app/agent/managed_agent_host.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

class StatusTestPermission final : public AgentRequestSettlement<PermissionRequested> {
 public:
  using AgentRequestSettlement::AgentRequestSettlement;

 private:
  void deliverResult(PermissionResult) override {}
  void deliverError(const AgentRequestError&) override {}
};

std::shared_ptr<ManagedHandoffState> statusHandoff(ManagedHandoffPhase phase, std::string source = "s",
                                                   std::string receiving = "r") {
  return std::make_shared<ManagedHandoffState>(ManagedHandoffState{
      std::move(source), std::move(receiving), "A", "B", ManagedHandoffPacket("", "g"), phase});
}

TEST(ManagedAgentStatus, FirstMatchingRowGivesTheLabelAndThePlaceholder) {
  struct Case {
    const char* name;
    std::function<void(ManagedAgentConversation&)> set;
    std::string label;
    std::optional<std::string> placeholder;
  };
  const auto receiving = [](ManagedHandoffPhase phase) {
    return [phase](ManagedAgentConversation& c) { c.handoff = statusHandoff(phase, "s", c.id); };
  };
  const std::vector<Case> cases{
      {"receiving", receiving(ManagedHandoffPhase::receiving), "넘기는 중", "인수인계 요약을 먼저 확인해 주세요"},
      {"review over a waiting approval",
       [](ManagedAgentConversation& c) {
         c.handoff = statusHandoff(ManagedHandoffPhase::review, "s", c.id);
         c.pending.emplace_back("p", std::make_shared<StatusTestPermission>("p"));
       },
       "확인 필요", "인수인계 요약을 먼저 확인해 주세요"},
      {"failed", receiving(ManagedHandoffPhase::failed), "전달 실패", std::nullopt},
      {"ready leaves it to the phase", receiving(ManagedHandoffPhase::ready), "대기", std::nullopt},
      {"failed source while stopping",
       [](ManagedAgentConversation& c) {
         c.handoff = statusHandoff(ManagedHandoffPhase::failed, c.id, "r");
         c.stopping = true;
       },
       "전달 실패", "쓰기를 멈춘 세션이에요"},
      {"source in review, still writing",
       [](ManagedAgentConversation& c) { c.handoff = statusHandoff(ManagedHandoffPhase::review, c.id, "r"); },
       "확인 필요", "인수인계 요약을 먼저 확인해 주세요"},
      {"permission request",
       [](ManagedAgentConversation& c) { c.pending.emplace_back("p", std::make_shared<StatusTestPermission>("p")); },
       "확인 대기", std::nullopt},
      {"starting", [](ManagedAgentConversation& c) { c.phase = ManagedAgentPhase::starting; }, "준비 중", std::nullopt},
      {"auth", [](ManagedAgentConversation& c) { c.phase = ManagedAgentPhase::authenticationRequired; }, "인증 필요",
       std::nullopt},
      {"responding", [](ManagedAgentConversation& c) { c.phase = ManagedAgentPhase::responding; }, "진행 중",
       std::nullopt},
      {"idle", [](ManagedAgentConversation&) {}, "대기", std::nullopt},
      {"stopped", [](ManagedAgentConversation& c) { c.phase = ManagedAgentPhase::stopped; }, "멈춤", std::nullopt},
      {"failed phase", [](ManagedAgentConversation& c) { c.phase = ManagedAgentPhase::failed; }, "실패", std::nullopt},
      {"closed", [](ManagedAgentConversation& c) { c.phase = ManagedAgentPhase::closed; }, "중단됨", std::nullopt},
  };
  for (const auto& c : cases) {
    ManagedAgentConversation conversation;
    conversation.id = "me";
    conversation.phase = ManagedAgentPhase::idle;
    c.set(conversation);
    EXPECT_EQ(managedAgentStatus(conversation), c.label) << c.name;
    EXPECT_EQ(managedHandoffPlaceholder(conversation), c.placeholder) << c.name;
  }
}

}  // namespace
}  // namespace tarvik
