#include "app/settings/agent_cli_probe.hpp"
#include "app/settings/agent_settings_store.hpp"

#include "app/contracts/agent_cli_arguments.hpp"
#include "app/settings/testing/stored_settings_test.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "platform/base/errors.hpp"
#include "platform/prefs/preferences_store.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>

namespace tarvik {
namespace agent_settings_test {

namespace fs = std::filesystem;
using platform::ArgumentError;
using platform::FormatError;
using platform::StateError;

/// The store over a real preferences file, reopened as after a restart.
class AgentSettingsTest : public testing::StoredSettingsTest<AgentSettingsStore> {
 protected:
  void storeText(const std::string& key, const std::string& text) { run(prefs->setString(key, text)); }
  std::string stored(CodingAgent agent) const {
    return prefs->getString(AgentSettingsStore::profileKey(agent)).value_or("<none>");
  }
};

TEST_F(AgentSettingsTest, NothingStoredGivesDefaultsAndCodex) {
  const auto profiles = run(store->load());
  ASSERT_EQ(profiles.size(), 3u);
  for (const auto agent : kCodingAgents) EXPECT_EQ(profiles.at(agent), AgentLaunchProfile::defaults(agent));
  EXPECT_EQ(profiles.begin()->first, CodingAgent::codex);
  EXPECT_EQ(run(store->defaultAgent()), CodingAgent::codex);
}

TEST_F(AgentSettingsTest, StoredProfilesReadWithDefaultsForMissingMembers) {
  storeText("tarvik.agents.profiles.v1.codex", "{}");
  storeText("tarvik.agents.profiles.v1.claude", R"({"executable":"  /opt/claude ","enabled":null,"planOnly":true})");
  storeText("tarvik.agents.profiles.v1.opencode", R"({"model":null,"enabled":false})");
  const auto profiles = run(store->load());
  EXPECT_EQ(profiles.at(CodingAgent::codex), AgentLaunchProfile::defaults(CodingAgent::codex));
  // Read back untrimmed; the command trims.
  EXPECT_EQ(profiles.at(CodingAgent::claude),
            (AgentLaunchProfile{.agent = CodingAgent::claude, .executable = "  /opt/claude ", .planOnly = true}));
  EXPECT_EQ(profiles.at(CodingAgent::claude).command(), "/opt/claude");
  EXPECT_FALSE(profiles.at(CodingAgent::opencode).enabled);
}

TEST_F(AgentSettingsTest, AnUnreadableProfileFailsTheWholeLoad) {
  for (const auto* text : {R"({"executable":5})", R"({"enabled":"yes"})", "[]", "not json"}) {
    SCOPED_TRACE(text);
    storeText("tarvik.agents.profiles.v1.opencode", text);
    EXPECT_THROW(run(store->load()), FormatError);
  }
  run(prefs->setInt("tarvik.agents.profiles.v1.opencode", 1));
  EXPECT_THROW(run(store->load()), FormatError);
}

TEST_F(AgentSettingsTest, SavedProfilesAreTrimmedAndSurviveARestart) {
  const int before = AgentSettingsStore::revision().value();
  run(store->save({.agent = CodingAgent::claude, .executable = "  /usr/local/bin/claude  ", .model = " opus\t"}, true));
  run(store->save({.agent = CodingAgent::codex, .executable = "   ", .model = "a\tb", .planOnly = true}, false));
  EXPECT_EQ(AgentSettingsStore::revision().value(), before + 2);
  EXPECT_EQ(stored(CodingAgent::claude),
            R"({"executable":"/usr/local/bin/claude","model":"opus","enabled":true,"planOnly":false})");

  auto& again = reopen();
  const auto profiles = run(again.load());
  EXPECT_EQ(profiles.at(CodingAgent::claude).executable, "/usr/local/bin/claude");
  EXPECT_EQ(profiles.at(CodingAgent::claude).model, "opus");
  // Only spaces: the agent's own name is looked up, and an empty text is stored.
  EXPECT_EQ(profiles.at(CodingAgent::codex).executable, "");
  EXPECT_EQ(profiles.at(CodingAgent::codex).command(), "codex");
  EXPECT_EQ(profiles.at(CodingAgent::codex).model, "a\tb");
  EXPECT_TRUE(profiles.at(CodingAgent::codex).planOnly);
  EXPECT_EQ(run(again.defaultAgent()), CodingAgent::claude);
}

TEST_F(AgentSettingsTest, ALineBreakOrNulIsRefusedAndNothingIsWritten) {
  const int before = AgentSettingsStore::revision().value();
  const AgentLaunchProfile refused[] = {
      {.agent = CodingAgent::codex, .executable = "/bin/co\ndex"},
      {.agent = CodingAgent::codex, .executable = std::string("co\0dex", 6)},
      {.agent = CodingAgent::codex, .model = "gpt\r"},
      {.agent = CodingAgent::codex, .model = std::string("m\0", 2)},
  };
  for (const auto& profile : refused) {
    try {
      run(store->save(profile, true));
      ADD_FAILURE() << "saved " << profile.executable << profile.model;
    } catch (const ArgumentError& error) {
      EXPECT_EQ(error.message(), "실행 경로와 모델은 한 줄로 입력해 주세요.");
    }
  }
  EXPECT_EQ(stored(CodingAgent::codex), "<none>");
  EXPECT_FALSE(prefs->containsKey("tarvik.agents.default"));
  EXPECT_EQ(AgentSettingsStore::revision().value(), before);
}

TEST_F(AgentSettingsTest, TheDefaultChangesOnlyForAnEnabledProfileAskedToBeIt) {
  run(store->save({.agent = CodingAgent::claude}, true));
  run(store->save({.agent = CodingAgent::opencode, .enabled = false}, true));
  EXPECT_EQ(stored(CodingAgent::opencode), R"({"executable":"","model":"","enabled":false,"planOnly":false})");
  EXPECT_EQ(run(store->defaultAgent()), CodingAgent::claude);
  run(store->save({.agent = CodingAgent::claude, .model = "x"}, false));
  EXPECT_EQ(run(store->defaultAgent()), CodingAgent::claude);
}

TEST_F(AgentSettingsTest, UncontainedRunsAreOffUntilAllowedAndStayAllowedAfterARestart) {
  EXPECT_FALSE(store->allowUncontained());
  run(store->setAllowUncontained(true));
  EXPECT_TRUE(reopen().allowUncontained());
  EXPECT_EQ(prefs->getBool("tarvik.agents.allow_uncontained"), true);
}

TEST_F(AgentSettingsTest, AStoredDefaultMustNameAnAgentExactly) {
  for (const auto& [text, want] : {std::pair{"opencode", CodingAgent::opencode},
                                   {"Claude", CodingAgent::codex},
                                   {"OPENCODE", CodingAgent::codex},
                                   {"gemini", CodingAgent::codex}}) {
    storeText("tarvik.agents.default", text);
    EXPECT_EQ(run(store->defaultAgent()), want) << text;
  }
}

TEST_F(AgentSettingsTest, ARefusedWriteFailsWithoutRaisingTheRevisionAndIsNotWrittenLater) {
  // A regular file where the preferences folder should be makes every write fail.
  std::ofstream(base / "config-file") << "x";
  prefs = run(platform::PreferencesStore::open(base / "config-file" / "preferences.json"));
  store = std::make_unique<AgentSettingsStore>(*prefs);
  const int before = AgentSettingsStore::revision().value();
  try {
    run(store->save({.agent = CodingAgent::codex, .model = "m"}, true));
    ADD_FAILURE() << "saved";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "에이전트 설정을 저장하지 못했습니다.");
  }
  EXPECT_EQ(AgentSettingsStore::revision().value(), before);
  EXPECT_FALSE(prefs->containsKey("tarvik.agents.profiles.v1.codex"));
}

TEST(AgentLaunchProfile, JsonAndCommandLine) {
  const AgentLaunchProfile profile{.agent = CodingAgent::claude, .executable = " claude-dev ", .model = " sonnet "};
  EXPECT_EQ(profile.toJson().dump(), R"({"executable":"claude-dev","model":"sonnet","enabled":true,"planOnly":false})");
  EXPECT_EQ(profile.terminalPreview().rfind("claude-dev ", 0), 0u);
  const TrustedLaunch trusted{RepositoryKey::fromRoot("/r"), "/r"};
  EXPECT_EQ(profile.arguments(trusted),
            AgentCliArguments::headless(AgentCli::claude, trusted, " sonnet ", false));
  EXPECT_EQ(platform::enumToString(CodingAgent::opencode), "CodingAgent.opencode");
  EXPECT_EQ(codingAgentLabel(CodingAgent::claude), "Claude Code");
  EXPECT_EQ(codingAgentLoginCommand(CodingAgent::opencode), "opencode auth login");
}

/// Fake agent command lines on the launcher's PATH.
class AgentCliProbeTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    bin = base / "bin";
    fs::create_directories(bin);
    launcher = std::make_unique<ToolchainProcessLauncher>(
        loop.executor(), ToolchainProcessLauncher::Options{
                             .parentEnvironment = EnvironmentMap{{"PATH", bin.string() + ":/usr/bin:/bin"}}});
  }
  void TearDown() override {
    launcher.reset();
    loop.run();
    TempWorkspace::TearDown();
  }
  void tool(const std::string& name, const std::string& script) {
    const auto path = bin / name;
    std::ofstream(path) << "#!/bin/sh\n" << script << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  std::string check(CodingAgent agent, platform::Duration limit = AgentCliProbe::kTimeLimit) {
    AgentCliProbe probe(*launcher, limit);
    return run(probe.check(AgentLaunchProfile::defaults(agent)));
  }

  fs::path bin;
  std::unique_ptr<ToolchainProcessLauncher> launcher;
};

TEST_F(AgentCliProbeTest, AnswersWithWhatTheToolPrinted) {
  tool("codex", R"(test "$1" = --version && echo "  codex-cli 0.42.0 " && echo "warn" >&2)");
  tool("claude", "exit 0");
  // 5,000 characters of which the first 2,048 are kept.
  tool("opencode", R"(i=0; while [ $i -lt 500 ]; do printf '0123456789'; i=$((i+1)); done)");
  const auto version = check(CodingAgent::codex);
  EXPECT_TRUE(version == "codex-cli 0.42.0 \nwarn" || version == "warn\n  codex-cli 0.42.0") << version;
  EXPECT_EQ(check(CodingAgent::claude), "CLI 실행 확인됨");
  std::string first;
  while (first.size() < 2048) first += "0123456789";
  first.resize(2048);
  EXPECT_EQ(check(CodingAgent::opencode), first);
}

TEST_F(AgentCliProbeTest, FailuresOfTheTool) {
  tool("codex", "exit 127");
  try {
    check(CodingAgent::codex);
    ADD_FAILURE() << "passed";
  } catch (const StateError& error) {
    EXPECT_EQ(error.message(), "CLI 확인 실패 (종료 코드 127)");
  }
  // Not on the search path at all: the launcher's own failure passes through.
  EXPECT_ANY_THROW(check(CodingAgent::opencode));

  tool("claude", "echo started; exec sleep 600");
  const auto started = std::chrono::steady_clock::now();
  try {
    check(CodingAgent::claude, std::chrono::milliseconds(300));
    ADD_FAILURE() << "passed";
  } catch (const AgentCliProbeTimeout& error) {
    EXPECT_STREQ(error.what(), "CLI 응답이 없습니다. 실행 경로를 확인해 주세요.");
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

}  // namespace agent_settings_test
}  // namespace tarvik
