#include "app/shell/ade_app_services.hpp"

#include "app/agent_team/agent_team_feature.hpp"
#include "app/builder/builder_session_store.hpp"
#include "app/contracts/ide_ai_client.hpp"
#include "app/contracts/ide_ai_transport.hpp"
#include "app/shell/desktop_session_database.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include <unistd.h>

namespace tarvik::ade_app_services_test {

namespace fs = std::filesystem;

/// A model that is never asked: these tests start no turn.
class SilentTransport final : public IdeAiTransport {
 public:
  awaitable<nlohmann::ordered_json> turn(platform::CancelSignal, nlohmann::ordered_json, std::string) override {
    throw std::logic_error("no turn expected");
  }
};

class AdeAppServicesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tarvik-ade-services-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    preferences = platform::PreferencesStore::openBlocking(loop.executor(), dir / "preferences.json");
    database = std::make_unique<DesktopSessionDatabase>(dir / "sessions.sqlite");
    database->writeSession({{"version", 1},
                            {"id", "s1"},
                            {"project", "/work/shop"},
                            {"createdAt", "2026-03-01T10:20:30.123"},
                            {"builder", nullptr}});
  }
  void TearDown() override {
    database.reset();
    preferences.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  AdeAppServices::Options options(IdeAiClient* ideAi) {
    return {.executor = loop.executor(),
            .clock = &clock,
            .ideAi = ideAi,
            .database = database.get(),
            .scope = std::string(64, 'c'),
            .agents = dir / "agent-teams",
            .launcher = std::make_shared<ToolchainProcessLauncher>(loop.executor(), ToolchainProcessLauncher::Options{}),
            .preferences = preferences.get(),
            .canStart = [] { return true; },
            .onManagedChanged = [this] { ++changes; }};
  }

  /// Runs what is ready, several rounds: the closes that `retire` starts need no timer.
  void settle() {
    for (int i = 0; i < 20; ++i) loop.poll();
  }

  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  fs::path dir;
  std::unique_ptr<platform::PreferencesStore> preferences;
  std::unique_ptr<DesktopSessionDatabase> database;
  int changes = 0;
};

TEST_F(AdeAppServicesTest, ManagedSessionsAreMadeOnceOnFirstUseAndNeverWithoutAModel) {
  {
    AdeAppServices services(options(nullptr));
    EXPECT_EQ(services.existingManagedSessions(), nullptr);
    EXPECT_THROW(services.managedSessions(), platform::StateError);
    services.retire();
    settle();
  }
  SilentTransport transport;
  IdeAiClient ideAi(transport);
  AdeAppServices services(options(&ideAi));
  EXPECT_EQ(services.existingManagedSessions(), nullptr);
  ManagedWorkspaceSessions& sessions = services.managedSessions();
  EXPECT_EQ(&services.managedSessions(), &sessions);
  EXPECT_EQ(services.existingManagedSessions(), &sessions);
  loop.runUntilComplete(sessions.refresh());
  EXPECT_EQ(sessions.host().providers().size(), 1u);
  EXPECT_GT(changes, 0);
  services.retire();
  settle();
  EXPECT_EQ(services.existingManagedSessions(), nullptr);
  EXPECT_THROW(services.managedSessions(), platform::StateError);
}

awaitable<void> adeOpenTeam(std::shared_ptr<AgentTeamFeature> team) { co_await team->open(); }

TEST_F(AdeAppServicesTest, RetiringClosesTheAgentTeamAndLeavesTheChainsDatabaseOpen) {
  AdeAppServices services(options(nullptr));
  ASSERT_NE(services.builderSessions(), nullptr);
  EXPECT_EQ(services.builderSessions()->sessionsFor("/work/shop").size(), 1u);
  auto team = services.sharedAgentTeam();
  ASSERT_NE(team, nullptr);
  services.retire();
  settle();
  EXPECT_EQ(services.agentTeam(), nullptr);
  EXPECT_EQ(services.builderSessions(), nullptr);
  EXPECT_THROW(loop.runUntilComplete(adeOpenTeam(team)), platform::StateError);
  // The database belongs to the workspace chain, which closes it itself.
  EXPECT_FALSE(database->isClosed());
  EXPECT_EQ(database->readSessions().size(), 1u);
}

}  // namespace tarvik::ade_app_services_test
