#include "app/shell/ade_app_session_cards.hpp"

#include "app/agent/managed_agent_status.hpp"

#include "app/builder/builder_session_store.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;

struct AdeCardRows final : BuilderSessionRows {
  std::vector<Json> rows;
  void writeSession(const Json&) override {}
  void activate(const std::string&, const std::string&) override {}
  std::vector<Json> readSessions() override {
    auto out = rows;
    for (auto& r : out) r["active"] = false;
    return out;
  }
  void close() override {}
};

Json adeCardRow(std::string id, std::string project, Json turns, std::string phase) {
  return Json{{"version", 1},
              {"id", std::move(id)},
              {"project", std::move(project)},
              {"createdAt", "2026-03-01T10:20:30.123"},
              {"builder", nullptr},
              {"chat", {{"draft", ""}, {"phase", std::move(phase)}, {"error", nullptr}, {"turns", std::move(turns)}}}};
}

std::shared_ptr<ManagedAgentConversation> adeConversation(std::string id, std::string project, ManagedAgentPhase phase,
                                                          std::vector<std::string> messages = {}) {
  auto c = std::make_shared<ManagedAgentConversation>();
  c->id = std::move(id);
  c->project = std::move(project);
  c->phase = phase;
  for (auto& text : messages) c->messages.push_back({.id = "m" + text, .text = text, .fromUser = true});
  return c;
}

TEST(AdeSessionCards, ManagedStatusFollowsThePhase) {
  const std::vector<std::pair<ManagedAgentPhase, std::string>> cases{
      {ManagedAgentPhase::starting, "준비 중"}, {ManagedAgentPhase::authenticationRequired, "인증 필요"},
      {ManagedAgentPhase::responding, "진행 중"}, {ManagedAgentPhase::idle, "대기"},
      {ManagedAgentPhase::stopped, "멈춤"},      {ManagedAgentPhase::failed, "실패"},
      {ManagedAgentPhase::closed, "중단됨"}};
  for (const auto& [phase, label] : cases) {
    EXPECT_EQ(managedAgentStatus(*adeConversation("c", "/p", phase)), label) << label;
  }
}

TEST(AdeSessionCards, TeamCardsComeFirstThenConversationsThenTitledBuilderSessions) {
  auto rows = std::make_unique<AdeCardRows>();
  const Json turn = Json::array({{{"prompt", "로그인 화면 만들기"}, {"reply", "만들었어요"}, {"undone", false}}});
  rows->rows = {adeCardRow("b1", "/work/shop", turn, "applied"), adeCardRow("b2", "/work/shop", Json::array(), "idle"),
               adeCardRow("b3", "/work/other", turn, "idle")};
  BuilderSessionStore store(std::move(rows));

  ProjectEntry shop;
  shop.path = "/work/shop";
  shop.name = "가게";
  RenewalSession team;
  team.id = "task-1";
  team.title = "팀 작업";
  std::vector<std::string> opened;
  AdeSessionCardSources sources{
      .agentTeam = {team},
      .conversations = {adeConversation("m1", "/work/shop", ManagedAgentPhase::responding, {"결제 붙이기", "더"}),
                        adeConversation("m2", "/srv/unlisted", ManagedAgentPhase::idle)},
      .projects = {shop},
      .builderSessions = &store,
      .openManaged = [&](std::shared_ptr<const ManagedAgentConversation> c) { opened.push_back("managed:" + c->id); },
      .openBuilder = [&](std::string path, std::string id) { opened.push_back("builder:" + path + ":" + id); }};

  const auto cards = adeSessionCards(sources);
  ASSERT_EQ(cards.size(), 4u);
  EXPECT_EQ(cards[0].id, "task-1");

  EXPECT_EQ(cards[1].title, "결제 붙이기");
  EXPECT_EQ(cards[1].projectName, "가게");
  EXPECT_EQ(cards[1].status, "진행 중");
  EXPECT_EQ(cards[1].agentName, std::optional<std::string>("Tarvik AI"));
  // No message yet, and a root the registry does not hold.
  EXPECT_EQ(cards[2].title, "새 세션");
  EXPECT_EQ(cards[2].projectName, "unlisted");

  // Only the registered project's titled session: untitled ones and unregistered projects get none.
  EXPECT_EQ(cards[3].id, "b1");
  EXPECT_EQ(cards[3].title, "로그인 화면 만들기");
  EXPECT_EQ(cards[3].status, "반영됨");
  EXPECT_EQ(cards[3].projectName, "가게");
  EXPECT_FALSE(cards[3].agentName);

  cards[2].onOpen();
  cards[3].onOpen();
  EXPECT_EQ(opened, (std::vector<std::string>{"managed:m2", "builder:/work/shop:b1"}));
}

}  // namespace
}  // namespace tarvik
