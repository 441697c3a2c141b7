#include "app/agent_team/team_run_snapshot.hpp"
#include "app/knowledge/knowledge_trace.hpp"

#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tarvik {
namespace team_records_test {

using Json = nlohmann::ordered_json;

Json parse(const char* text) { return Json::parse(text); }

TEST(TeamTaskStatus, LabelsActivityAndNames) {
  struct Row {
    TeamTaskStatus status;
    const char* label;
    bool active;
  };
  const Row rows[] = {
      {TeamTaskStatus::queued, "대기", true},          {TeamTaskStatus::preparing, "준비 중", true},
      {TeamTaskStatus::running, "실행 중", true},      {TeamTaskStatus::review, "검토 대기", false},
      {TeamTaskStatus::completed, "완료", false},      {TeamTaskStatus::failed, "실패", false},
      {TeamTaskStatus::cancelled, "취소됨", false},    {TeamTaskStatus::interrupted, "중단됨", false},
  };
  ASSERT_EQ(std::size(rows), platform::enumValues<TeamTaskStatus>().size());
  for (const auto& row : rows) {
    EXPECT_EQ(teamTaskStatusLabel(row.status), row.label);
    EXPECT_EQ(isActive(row.status), row.active) << row.label;
  }
  EXPECT_EQ(platform::enumToString(TeamTaskStatus::interrupted), "TeamTaskStatus.interrupted");
}

TEST(TeamTaskSpec, DerivedProfileAndPolicy) {
  const TeamTaskSpec bare{.title = "t", .prompt = "p", .provider = CodingAgent::claude};
  EXPECT_EQ(bare.effectiveProfile(), (AgentLaunchProfile{.agent = CodingAgent::claude, .enabled = true}));
  const AgentLaunchProfile stored{.agent = CodingAgent::claude, .executable = "/opt/claude", .planOnly = true};
  EXPECT_EQ(TeamTaskSpec{.launchProfile = stored}.effectiveProfile(), stored);

  struct Row {
    CodingAgent provider;
    bool build, login;
    const char* key;
  };
  // opencode has no sign-in hosts, so its login request collapses into the plain policy.
  const Row rows[] = {
      {CodingAgent::codex, true, false, "codex+build"},
      {CodingAgent::codex, false, true, "codex+login"},
      {CodingAgent::claude, true, true, "claude+login+build"},
      {CodingAgent::opencode, false, true, "opencode"},
      {CodingAgent::opencode, true, true, "opencode+build"},
  };
  for (const auto& row : rows) {
    const TeamTaskSpec spec{.provider = row.provider, .allowBuildNetwork = row.build, .allowLoginNetwork = row.login};
    const auto policy = spec.networkPolicy();
    EXPECT_EQ(policy.key(), row.key);
    EXPECT_EQ(policy.cli, agentCliOf(row.provider));
  }
  const TeamTaskSpec titled = TeamTaskSpec{.title = "a", .prompt = "p", .interactive = true}.withTitle("b");
  EXPECT_EQ(titled, (TeamTaskSpec{.title = "b", .prompt = "p", .interactive = true}));
}

TEST(TeamTaskSpec, WritesOptionalKeysOnlyWhenSetAndReadsThemBack) {
  struct Row {
    TeamTaskSpec spec;
    const char* json;
  };
  const Row rows[] = {
      {{.title = "t", .prompt = "p", .provider = CodingAgent::opencode},
       R"({"title":"t","prompt":"p","provider":"opencode","interactive":false})"},
      {{.title = "t",
        .prompt = "p",
        .provider = CodingAgent::codex,
        .launchProfile = AgentLaunchProfile{.agent = CodingAgent::codex, .model = "o3"},
        .interactive = true,
        .allowBuildNetwork = true,
        .allowLoginNetwork = true},
       R"({"title":"t","prompt":"p","provider":"codex","interactive":true,"allowBuildNetwork":true,)"
       R"("allowLoginNetwork":true,"launchProfile":{"executable":"","model":"o3","enabled":true,"planOnly":false}})"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.spec.toJson().dump(), row.json);
    EXPECT_EQ(TeamTaskSpec::fromJson(parse(row.json)), row.spec);
  }
  // Absent and null flags read as false; a null profile is no profile.
  const auto lenient = TeamTaskSpec::fromJson(
      parse(R"({"title":"t","prompt":"p","provider":"claude","interactive":null,"launchProfile":null})"));
  EXPECT_EQ(lenient, (TeamTaskSpec{.title = "t", .prompt = "p", .provider = CodingAgent::claude}));
}

TEST(TeamTaskSpec, RefusesWrongKinds) {
  for (const char* text : {
           R"({"prompt":"p","provider":"codex"})",
           R"({"title":1,"prompt":"p","provider":"codex"})",
           R"({"title":"t","prompt":"p","provider":"gemini"})",
           R"({"title":"t","prompt":"p"})",
           R"({"title":"t","prompt":"p","provider":"codex","interactive":"yes"})",
           R"({"title":"t","prompt":"p","provider":"codex","allowBuildNetwork":1})",
           R"({"title":"t","prompt":"p","provider":"codex","launchProfile":[]})",
           R"({"title":"t","prompt":"p","provider":"codex","launchProfile":{"model":5}})",
           R"([])",
       }) {
    EXPECT_THROW(TeamTaskSpec::fromJson(parse(text)), platform::FormatError) << text;
  }
}

TeamTaskSnapshot fullTask() {
  return TeamTaskSnapshot{
      .id = "task-2",
      .spec = {.title = "t", .prompt = "p", .provider = CodingAgent::claude},
      .status = TeamTaskStatus::failed,
      .worktreePath = "/w/task-2",
      .branch = "tarvik/team/1-1/task-2",
      .output = "out",
      .error = "boom",
      .exitCode = -3,
      .evidence = std::make_shared<const KnowledgeTrace>(KnowledgeTrace{.question = "q", .graphSize = 3}),
  };
}

TEST(TeamTaskSnapshot, WritesEveryKeyAndReadsItBack) {
  const TeamTaskSnapshot fresh{.id = "task-1", .spec = {.title = "t", .prompt = "p"}};
  struct Row {
    TeamTaskSnapshot task;
    std::string json;
  };
  const Row rows[] = {
      {fresh,
       R"({"id":"task-1","spec":{"title":"t","prompt":"p","provider":"codex","interactive":false},)"
       R"("status":"queued","worktreePath":null,"branch":null,"output":"","error":null,"exitCode":null})"},
      {fullTask(),
       R"({"id":"task-2","spec":{"title":"t","prompt":"p","provider":"claude","interactive":false},)"
       R"("status":"failed","worktreePath":"/w/task-2","branch":"tarvik/team/1-1/task-2","output":"out",)"
       R"("error":"boom","exitCode":-3,"evidence":{"version":1,"question":"q","terms":[],"missing":[],)"
       R"("traversal":"bfs","depth":2,"seeds":[],"nodes":[],"hops":[],"evidence":[],"visited":0,"graphSize":3}})"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.task.toJson().dump(), row.json);
    // The trace compares by identity, so the read task is compared through its JSON.
    EXPECT_EQ(TeamTaskSnapshot::fromJson(parse(row.json.c_str())).toJson(), row.task.toJson());
  }
}

TEST(TeamTaskSnapshot, ReadsLenientExtrasAndRefusesBrokenKeys) {
  const char* spec = R"("spec":{"title":"t","prompt":"p","provider":"codex"})";
  auto task = [&](const std::string& rest) { return parse(("{\"id\":\"task-1\"," + std::string(spec) + rest + "}").c_str()); };

  // Output null or absent reads as ""; evidence of any kind but an object is dropped.
  for (const char* rest : {R"(,"status":"review","output":null,"evidence":"text")",
                           R"(,"status":"review","evidence":[1,2])", R"(,"status":"review","evidence":null)"}) {
    const auto read = TeamTaskSnapshot::fromJson(task(rest));
    EXPECT_EQ(read.output, "") << rest;
    EXPECT_EQ(read.evidence, nullptr) << rest;
    EXPECT_EQ(read.status, TeamTaskStatus::review);
  }
  for (const char* rest : {R"(,"status":"paused")", R"(,"status":null)", R"(,"status":"review","exitCode":1.5)",
                           R"(,"status":"review","exitCode":"1")", R"(,"status":"review","branch":3)",
                           R"(,"status":"review","output":[])", R"(,"status":"review","evidence":{"version":1})"}) {
    EXPECT_THROW(TeamTaskSnapshot::fromJson(task(rest)), platform::FormatError) << rest;
  }
  EXPECT_THROW(TeamTaskSnapshot::fromJson(parse(R"({"id":"task-1","status":"review"})")), platform::FormatError);
  EXPECT_THROW(TeamTaskSnapshot::fromJson(parse(R"({"id":"task-1","spec":"x","status":"review"})")),
               platform::FormatError);
}

TEST(TeamTaskSnapshot, CopyWithReplacesGivenFieldsAndKeepsIdentity) {
  const auto base = fullTask();
  const auto changed = base.copyWith({.status = TeamTaskStatus::review, .output = "", .exitCode = 0});
  auto want = base;
  want.status = TeamTaskStatus::review;
  want.output = "";
  want.exitCode = 0;
  EXPECT_EQ(changed, want);
  EXPECT_EQ(base.copyWith({}), base);
}

TEST(TeamRunSnapshot, WritesKeysInOrderAndReadsDefaults) {
  const TeamRunSnapshot run{.id = "1700000000000000-1",
                            .repositoryPath = "/repo",
                            .baseSha = "abc",
                            .tasks = {TeamTaskSnapshot{.id = "task-1", .spec = {.title = "t", .prompt = "p"}}},
                            .maxConcurrent = 3};
  const auto json = run.toJson();
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "repositoryPath", "baseSha", "tasks", "maxConcurrent"}));
  EXPECT_EQ(TeamRunSnapshot::fromJson(json), run);

  auto noLimit = json;
  noLimit.erase("maxConcurrent");
  EXPECT_EQ(TeamRunSnapshot::fromJson(noLimit).maxConcurrent, 2);
  auto outOfRange = json;
  outOfRange["maxConcurrent"] = 9;
  EXPECT_EQ(TeamRunSnapshot::fromJson(outOfRange).maxConcurrent, 9);

  for (const char* key : {"id", "repositoryPath", "baseSha", "tasks"}) {
    auto missing = json;
    missing.erase(key);
    EXPECT_THROW(TeamRunSnapshot::fromJson(missing), platform::FormatError) << key;
  }
  auto badTask = json;
  badTask["tasks"] = Json::array({"task-1"});
  EXPECT_THROW(TeamRunSnapshot::fromJson(badTask), platform::FormatError);
  auto badLimit = json;
  badLimit["maxConcurrent"] = "2";
  EXPECT_THROW(TeamRunSnapshot::fromJson(badLimit), platform::FormatError);

  EXPECT_EQ(run.withTasks({}).tasks.size(), 0u);
  EXPECT_EQ(run.withTasks({}).id, run.id);
}

}  // namespace team_records_test
}  // namespace tarvik
