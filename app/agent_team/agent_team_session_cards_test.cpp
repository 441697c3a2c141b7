#include "app/agent_team/agent_team_session_cards.hpp"

#include "app/agent_team/agent_team_loader.hpp"
#include "app/agent_team/testing/agent_team_page_fixture.hpp"
#include "app/main_window/renewal_board.hpp"
#include "app/settings/agent_settings_store.hpp"
#include "app/settings/trust_store.hpp"
#include "app/views/tarvik_button.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace agent_team_session_cards_test {

using S = TeamTaskStatus;

class SessionCardsTest : public testing::AgentTeamViewTest {
 protected:
  /// Shows the cards view; `cards` holds what its builder last received.
  void showCards() {
    tester->pumpWidget(app(AgentTeamSessions(
        {.feature = feature.get(),
         .builder = [this](engine::BuildContext& c, std::vector<RenewalSession> received) -> engine::WidgetRef {
           cards = std::move(received);
           ++builds;
           slot = RenewalTaskScope::maybeOf(c);
           return engine::SizedBox::expand();
         }})));
    tester->pumpAndSettle();
  }
  std::vector<RenewalSession> cards;
  int builds = 0;
};

TEST_F(SessionCardsTest, EveryTaskBecomesACardThatOpensItsTerminalInTheHostsSlot) {
  start({800, 600});
  fake("claude", "cat > /dev/null\nexit 2");
  fake("codex", "cat > /dev/null\nsleep 600");
  const auto runId = run(controller().startRun(
      2, repo.string(),
      {{.title = "고장 난 작업", .prompt = "p", .provider = CodingAgent::claude},
       {.title = "긴 작업", .prompt = "p", .provider = CodingAgent::codex}},
      false));
  showCards();
  ASSERT_TRUE(waitUntil([&] { return statusOf(runId, "task-1") == S::failed && statusOf(runId, "task-2") == S::running; }));
  ASSERT_EQ(cards.size(), 2u);
  const auto failed = *taskOf(runId, "task-1");
  const auto running = *taskOf(runId, "task-2");
  EXPECT_EQ(cards[0].id, "agent-team/" + runId + "/task-1");
  EXPECT_EQ(cards[0].projectName, repo.filename().string());
  EXPECT_EQ(cards[0].status, "실패");
  ASSERT_TRUE(failed.error.has_value());
  EXPECT_EQ(cards[0].detail, failed.error);
  EXPECT_EQ(cards[1].status, "실행 중");
  EXPECT_EQ(cards[1].detail, running.branch);
  EXPECT_EQ(cards[1].worktreePath, running.worktreePath);
  EXPECT_EQ(cards[1].agentName, "Codex");
  EXPECT_TRUE(cards[1].isAgentTeamTask);

  ASSERT_NE(slot, nullptr);
  cards[1].onOpen();
  tester->pumpAndSettle();
  ASSERT_TRUE(slot->isOpen());
  EXPECT_EQ(slot->value()->id, "agent-team/" + runId + "/task-2");
  cancelEventually(runId);
}

// The main window's board over the team's cards: a task that fails while the board is shown
// is drawn in the column that now counts it, though that column was empty before.
TEST_F(SessionCardsTest, ATaskThatFailsWhileTheBoardIsShownIsDrawnInItsNewColumn) {
  start({1280, 560});
  const auto flag = base / "hold";
  holdWorktreeCreation(flag);
  // A failed step still lets the tasks go on, so that the team can close.
  const std::unique_ptr<const std::filesystem::path, void (*)(const std::filesystem::path*)> release(
      &flag, [](const std::filesystem::path* held) { std::filesystem::remove(*held); });
  fake("codex", "cat > /dev/null\nsleep 600");
  fake("claude", "cat > /dev/null\nexit 2");
  const auto runId = run(controller().startRun(
      2, repo.string(),
      {{.title = "Menu chat", .prompt = "p", .provider = CodingAgent::codex},
       {.title = "Menu notes", .prompt = "p", .provider = CodingAgent::claude}},
      false));
  tester->pumpWidget(app(AgentTeamSessions(
      {.feature = feature.get(),
       .builder = [this](engine::BuildContext&, std::vector<RenewalSession> received) -> engine::WidgetRef {
         cards = received;
         return RenewalTaskBoard({.sessions = received, .visible = std::move(received)});
       }})));
  const auto cardOf = [&](std::size_t i) { return byKey("renewal.card." + renewalSessionCardId(cards.at(i))); };
  ASSERT_TRUE(waitUntil([&] { return cards.size() == 2 && tester->exists(cardOf(0)) && tester->exists(cardOf(1)); }));
  ASSERT_EQ(cards[1].column(), 1) << cards[1].status;
  const double inProgress = tester->getRect(cardOf(1)).left;

  std::filesystem::remove(flag);
  ASSERT_TRUE(waitUntil([&] { return statusOf(runId, "task-2") == S::failed && statusOf(runId, "task-1") == S::running; }))
      << cards[0].status << ", " << cards[1].status;
  ASSERT_EQ(cards[1].column(), 0) << cards[1].status;
  ASSERT_TRUE(tester->exists(cardOf(1))) << "the card waiting for review is not drawn";
  EXPECT_LT(tester->getRect(cardOf(1)).right, inProgress);
  EXPECT_GT(tester->getRect(cardOf(1)).height(), 40);
  EXPECT_EQ(tester->getRect(cardOf(0)).left, inProgress);
  cancelEventually(runId);
}

TEST_F(SessionCardsTest, AFeatureThatCannotOpenGivesTheBoardNoCards) {
  start({800, 600});
  std::filesystem::create_directories(team());
  std::ofstream(team() / "agent-teams.json") << R"({"runs":[]})";
  showCards();
  ASSERT_TRUE(waitUntil([&] { return builds > 0; }));
  EXPECT_TRUE(cards.empty());
  EXPECT_NE(failureOf(feature->open()), "<no failure>");
}

TEST_F(SessionCardsTest, TheLoaderWaitsForTheOpenAndSaysWhyItFailed) {
  start({900, 600});
  std::filesystem::create_directories(team());
  std::ofstream(team() / "agent-teams.json") << R"({"runs":[]})";
  tester->pumpWidget(app(AgentTeamLoader({.feature = feature.get()})));
  EXPECT_TRUE(tester->exists(engine::find::text(std::string(AgentTeamLoader::kLoading))));
  ASSERT_TRUE(waitUntil([&] { return tester->exists(byKey("team.loader.error")); }));
  const std::string shown = tester->widget<engine::Text>(byKey("team.loader.error")).props.text;
  EXPECT_EQ(shown, std::string(AgentTeamLoader::kFailedPrefix) + failureOf(feature->open()));
  EXPECT_EQ(tester->widget<engine::Text>(byKey("team.loader.error")).props.maxLines, 6);
}

TEST_F(SessionCardsTest, TheLoaderShowsThePageOnceTheTeamIsOpen) {
  start({900, 600});
  tester->pumpWidget(app(AgentTeamLoader({.feature = feature.get(), .projectPath = repo.string()})));
  ASSERT_TRUE(waitUntil([&] { return tester->exists(byKey("team.page")); }));
  EXPECT_FALSE(tester->exists(engine::find::text(std::string(AgentTeamLoader::kLoading))));
}

TEST_F(SessionCardsTest, TheLoadersPageChecksTheAgentAndAsksForTrustWithTheOpenCodeNote) {
  start({900, 2400});
  fake("opencode", "echo 'opencode 0.9.1'");
  auto prefs = run(platform::PreferencesStore::open(base / "prefs.json"));
  WorkspaceTrustStore trust(*prefs);
  tester->pumpWidget(app(AgentTeamLoader({.feature = feature.get(),
                                          .projectPath = repo.string(),
                                          .trustStore = &trust,
                                          .settingsStore = AgentSettingsStore(*prefs)})));
  ASSERT_TRUE(waitUntil([&] { return tester->exists(byKey("team.profile.0")); }));
  tester->tap(byKey("team.provider.0.opencode"));
  tester->enterText(byKey("team.title.0"), "번역");
  tester->enterText(byKey("team.prompt.0"), "설정 화면을 번역해 주세요.");
  tester->pumpAndSettle();
  tester->tap(byKey("team.start"));
  ASSERT_TRUE(waitUntil([&] { return tester->exists(byKey("tarvik.workspace_trust.card.restricted_note")); }));
  EXPECT_EQ(tester->widget<engine::Text>(byKey("tarvik.workspace_trust.card.restricted_note")).props.text,
            AgentTeamLoader::kOpenCodeTrustNote);
  tester->tap(byKey("tarvik.workspace_trust.card.cancel"));
  ASSERT_TRUE(waitUntil(
      [&] { return tester->widget<views::TarvikButton>(byKey("team.start")).props.onPressed != nullptr; }));
  EXPECT_FALSE(tester->exists(byKey("team.error")));
  EXPECT_TRUE(controller().runs().empty());
  tester->pumpWidget(engine::SizedBox::shrink());
}

}  // namespace agent_team_session_cards_test
}  // namespace tarvik
