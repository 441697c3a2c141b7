#include "app/agent_team/team_verification_file.hpp"
#include "app/agent_team/team_verification_storage.hpp"
#include "platform/async/awaitable.hpp"

#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/base/errors.hpp"
#include "platform/fs/atomic_file.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace tarvik {
namespace team_verification_test {

using Json = nlohmann::ordered_json;
using Time = TeamVerification::Time;
using State = TeamCheckState;

Time at(std::int64_t micros) { return Time(std::chrono::microseconds(micros)); }
// 2026-01-02T03:04:05.123Z
constexpr std::int64_t kStart = 1767323045123000;

std::string formatErrorOf(const std::function<void()>& work) {
  try {
    work();
  } catch (const platform::FormatError& error) {
    return error.message();
  } catch (const std::exception& error) {
    return std::string("other: ") + error.what();
  }
  return "<no error>";
}

std::vector<TeamCheckResult> resultsIn(State analyze, State unit = State::notRun, State golden = State::notRun,
                                       State integration = State::notRun) {
  return {{.check = TeamCheck::analyze, .state = analyze},
          {.check = TeamCheck::unit, .state = unit},
          {.check = TeamCheck::golden, .state = golden},
          {.check = TeamCheck::integration, .state = integration}};
}

TEST(TeamCheck, LabelsNamesAndFinishedStates) {
  const std::pair<TeamCheck, const char*> labels[] = {{TeamCheck::analyze, "정적 분석"},
                                                      {TeamCheck::unit, "단위 테스트"},
                                                      {TeamCheck::golden, "골든 테스트"},
                                                      {TeamCheck::integration, "통합 테스트"}};
  for (const auto& [check, label] : labels) EXPECT_EQ(teamCheckLabel(check), label);
  EXPECT_FALSE(isTestCheck(TeamCheck::analyze));
  EXPECT_TRUE(isTestCheck(TeamCheck::integration));
  for (const auto state : platform::enumValues<TeamCheckState>()) {
    EXPECT_EQ(isFinished(state), state != State::notRun && state != State::running) << state;
  }
  EXPECT_EQ(platform::enumToString(State::passed), "TeamCheckState.passed");
  EXPECT_EQ(platform::enumToString(TeamCheckReason::outputLimit), "TeamCheckReason.outputLimit");
  EXPECT_EQ(platform::enumToString(TeamCheck::golden), "TeamCheck.golden");
}

TEST(TeamCheckResult, WritesSetMembersOnlyAndReadsThemBack) {
  struct Row {
    TeamCheckResult result;
    const char* json;
  };
  const Row rows[] = {
      {{.check = TeamCheck::golden}, R"({"check":"golden","state":"notRun"})"},
      {{.check = TeamCheck::unit,
        .state = State::passed,
        .exitCode = 0,
        .durationMs = 8123,
        .passedTests = 42,
        .failedTests = 0,
        .skippedTests = 1},
       R"({"check":"unit","state":"passed","exitCode":0,"durationMs":8123,"passedTests":42,"failedTests":0,"skippedTests":1})"},
      {{.check = TeamCheck::unit, .state = State::noTarget, .reason = TeamCheckReason::noTests, .skippedTests = 0},
       R"({"check":"unit","state":"noTarget","reason":"noTests","skippedTests":0})"},
      {{.check = TeamCheck::analyze, .state = State::failed, .reason = TeamCheckReason::processFailed, .exitCode = -1},
       R"({"check":"analyze","state":"failed","reason":"processFailed","exitCode":-1})"},
      {{.check = TeamCheck::analyze, .state = State::passed, .exitCode = 0},
       R"({"check":"analyze","state":"passed","exitCode":0})"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.result.toJson().dump(), row.json);
    EXPECT_EQ(TeamCheckResult::fromJson(Json::parse(row.json)), row.result) << row.json;
  }
  // Null reads as absent.
  EXPECT_EQ(TeamCheckResult::fromJson(Json::parse(
                R"({"check":"integration","state":"timedOut","reason":null,"exitCode":null,"durationMs":30000})")),
            (TeamCheckResult{.check = TeamCheck::integration, .state = State::timedOut, .durationMs = 30000}));
  const auto withState = TeamCheckResult{.check = TeamCheck::unit, .state = State::running, .durationMs = 5}
                             .withState(State::interrupted);
  EXPECT_EQ(withState, (TeamCheckResult{.check = TeamCheck::unit, .state = State::interrupted, .durationMs = 5}));
}

TEST(TeamCheckResult, RefusesWhatBreaksTheFormat) {
  const char* const kNeedsTests = "A passed test check needs actual tests";
  const std::pair<const char*, const char*> rows[] = {
      {R"({"check":"unit","state":"failed","durationMs":-1})", "Count"},
      {R"({"check":"unit","state":"failed","passedTests":-1})", "Count"},
      {R"({"check":"unit","state":"failed","failedTests":-2})", "Count"},
      {R"({"check":"unit","state":"failed","skippedTests":-1})", "Count"},
      {R"({"check":"unit","state":"passed"})", kNeedsTests},
      {R"({"check":"golden","state":"passed","passedTests":0})", kNeedsTests},
      {R"({"check":"integration","state":"passed","passedTests":null})", kNeedsTests},
      {R"({"check":"lint","state":"passed"})", nullptr},
      {R"({"check":"unit","state":"done"})", nullptr},
      {R"({"check":"unit","state":"failed","reason":"bad"})", nullptr},
      {R"({"check":"unit","state":"failed","reason":3})", nullptr},
      {R"({"check":"unit","state":"failed","exitCode":"1"})", nullptr},
      {R"({"check":"unit","state":"failed","exitCode":1.5})", nullptr},
      {R"({"state":"failed"})", nullptr},
      {R"({"check":"unit"})", nullptr},
  };
  for (const auto& [text, message] : rows) {
    const auto error = formatErrorOf([&] { TeamCheckResult::fromJson(Json::parse(text)); });
    if (message) {
      EXPECT_EQ(error, message) << text;
    } else {
      EXPECT_FALSE(error.starts_with("other") || error == "<no error>") << text << ": " << error;
    }
  }
}

TEST(TeamVerification, ChecksItsInvariantsInOrder) {
  const char* const kIdentity = "Verification identity";
  const char* const kFour = "Exactly four distinct checks are required";
  const char* const kRunning = "A finished attempt cannot be running";
  auto twoUnits = resultsIn(State::notRun);
  twoUnits[2].check = TeamCheck::unit;
  auto three = resultsIn(State::notRun);
  three.pop_back();
  auto five = resultsIn(State::notRun);
  five.push_back({.check = TeamCheck::unit});
  struct Row {
    std::string runId, taskId, worktree;
    std::int64_t attempt;
    std::vector<TeamCheckResult> results;
    std::optional<Time> finished;
    const char* error;
  };
  const Row rows[] = {
      {"", "t", "/w", 1, resultsIn(State::notRun), {}, kIdentity},
      {"r", "", "/w", 1, resultsIn(State::notRun), {}, kIdentity},
      {"r", "t", "", 1, resultsIn(State::notRun), {}, kIdentity},
      {"r", "t", "/w", 0, resultsIn(State::notRun), {}, kIdentity},
      // Identity is checked before the results.
      {"", "t", "/w", 1, three, {}, kIdentity},
      {"r", "t", "/w", 1, twoUnits, {}, kFour},
      {"r", "t", "/w", 1, three, {}, kFour},
      {"r", "t", "/w", 1, five, {}, kFour},
      {"r", "t", "/w", 1, resultsIn(State::passed, State::running), at(kStart), kRunning},
      {"r", "t", "/w", 1, resultsIn(State::notRun), {}, nullptr},
      {"r", "t", "/w", 1, resultsIn(State::passed, State::running), {}, nullptr},
      {"r", "t", "/w", 3, resultsIn(State::passed, State::failed), at(kStart), nullptr},
      {"r", "t", "/w", 1, resultsIn(State::notRun), at(kStart), nullptr},
  };
  for (const auto& row : rows) {
    const auto error = formatErrorOf([&] {
      TeamVerification(row.runId, row.taskId, row.attempt, row.worktree, at(kStart), row.results, row.finished);
    });
    EXPECT_EQ(error, row.error ? row.error : "<no error>") << row.runId << "/" << row.taskId << " " << row.attempt;
  }
}

TEST(TeamVerification, UpdateKeepsIdentityAndFinishUnlessGiven) {
  const TeamVerification fresh("r", "t", 2, "/w", at(kStart), TeamVerification::freshResults());
  EXPECT_EQ(fresh.key(), "r/t");
  EXPECT_EQ(fresh.passed(), 0);
  const auto running = fresh.update(resultsIn(State::passed, State::running));
  EXPECT_EQ(running.finishedAt(), std::nullopt);
  EXPECT_EQ(running.passed(), 1);
  const auto finished = running.update(resultsIn(State::passed, State::passed, State::noTarget), at(kStart + 10));
  EXPECT_EQ(finished.finishedAt(), at(kStart + 10));
  const auto kept = finished.update(resultsIn(State::passed, State::passed, State::passed, State::passed));
  EXPECT_EQ(kept.finishedAt(), at(kStart + 10));
  EXPECT_EQ(kept.passed(), 4);
  EXPECT_EQ(kept.attempt(), 2);
  EXPECT_EQ(kept.worktreePath(), "/w");
  EXPECT_EQ(kept.startedAt(), at(kStart));
  EXPECT_THROW(finished.update(resultsIn(State::running)), platform::FormatError);
}

TEST(TeamVerification, WritesAndReadsAttempts) {
  const std::vector<TeamCheckResult> mixed{
      {.check = TeamCheck::unit, .state = State::passed, .exitCode = 0, .durationMs = 12, .passedTests = 3,
       .failedTests = 0, .skippedTests = 0},
      {.check = TeamCheck::analyze, .state = State::passed, .exitCode = 0, .durationMs = 7},
      {.check = TeamCheck::integration},
      {.check = TeamCheck::golden, .state = State::cancelled}};
  struct Row {
    TeamVerification attempt;
    std::string json;
  };
  const std::string freshResults =
      R"([{"check":"analyze","state":"notRun"},{"check":"unit","state":"notRun"},)"
      R"({"check":"golden","state":"notRun"},{"check":"integration","state":"notRun"}])";
  const Row rows[] = {
      {TeamVerification("1-1", "task-1", 1, "/w/1-1/task-1", at(kStart), TeamVerification::freshResults()),
       R"({"runId":"1-1","taskId":"task-1","attempt":1,"worktreePath":"/w/1-1/task-1",)"
       R"("startedAt":"2026-01-02T03:04:05.123Z","results":)" +
           freshResults + "}"},
      // Results in another order than the checks' are kept as they are.
      {TeamVerification("1-1", "task-2", 7, "/w", at(kStart), mixed, at(kStart + 456)),
       R"({"runId":"1-1","taskId":"task-2","attempt":7,"worktreePath":"/w","startedAt":"2026-01-02T03:04:05.123Z",)"
       R"("finishedAt":"2026-01-02T03:04:05.123456Z","results":[)"
       R"({"check":"unit","state":"passed","exitCode":0,"durationMs":12,"passedTests":3,"failedTests":0,"skippedTests":0},)"
       R"({"check":"analyze","state":"passed","exitCode":0,"durationMs":7},{"check":"integration","state":"notRun"},)"
       R"({"check":"golden","state":"cancelled"}]})"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.attempt.toJson().dump(), row.json);
    EXPECT_EQ(TeamVerification::fromJson(Json::parse(row.json)), row.attempt);
  }

  // Another zone is converted to UTC; a null finish reads as unfinished.
  const auto read = TeamVerification::fromJson(Json::parse(
      R"({"runId":"r","taskId":"t","attempt":1,"worktreePath":"/w","startedAt":"2026-01-02T12:04:05.123+09:00",)"
      R"("finishedAt":null,"results":)" + freshResults + "}"));
  EXPECT_EQ(read.startedAt(), at(kStart));
  EXPECT_EQ(read.finishedAt(), std::nullopt);
}

TEST(TeamVerification, RefusesAttemptsThatBreakTheReadingRules) {
  const std::string results =
      R"("results":[{"check":"analyze","state":"notRun"},{"check":"unit","state":"notRun"},)"
      R"({"check":"golden","state":"notRun"},{"check":"integration","state":"notRun"}])";
  const std::string identity = R"("runId":"r","taskId":"t","attempt":1,"worktreePath":"/w",)";
  const std::pair<std::string, const char*> rows[] = {
      {R"({"runId":"r","taskId":"t","attempt":0,"worktreePath":"/w","startedAt":"2026-01-02T03:04:05Z",)" + results +
           "}",
       "Verification identity"},
      {R"({"runId":"","taskId":"t","attempt":1,"worktreePath":"/w","startedAt":"2026-01-02T03:04:05Z",)" + results +
           "}",
       "Verification identity"},
      {"{" + identity + R"("startedAt":"2026-01-02T03:04:05Z","results":[{"check":"analyze","state":"notRun"},)"
                        R"({"check":"unit","state":"notRun"},{"check":"unit","state":"notRun"},)"
                        R"({"check":"integration","state":"notRun"}]})",
       "Exactly four distinct checks are required"},
      {"{" + identity + R"("startedAt":"2026-01-02T03:04:05Z","finishedAt":"2026-01-02T03:04:06Z",)"
                        R"("results":[{"check":"analyze","state":"running"},{"check":"unit","state":"notRun"},)"
                        R"({"check":"golden","state":"notRun"},{"check":"integration","state":"notRun"}]})",
       "A finished attempt cannot be running"},
      {"{" + identity + R"("startedAt":"2026-01-02T03:04:05Z","results":[{"check":"analyze","state":"notRun"},)"
                        R"({"check":"unit","state":"passed","passedTests":0},{"check":"golden","state":"notRun"},)"
                        R"({"check":"integration","state":"notRun"}]})",
       "A passed test check needs actual tests"},
      {"{" + identity + R"("startedAt":"yesterday",)" + results + "}", nullptr},
      {"{" + identity + R"("startedAt":5,)" + results + "}", nullptr},
      {"{" + identity + R"("startedAt":"2026-01-02T03:04:05Z","finishedAt":7,)" + results + "}", nullptr},
      {R"({"runId":"r","taskId":"t","attempt":"1","worktreePath":"/w","startedAt":"2026-01-02T03:04:05Z",)" +
           results + "}",
       nullptr},
      {"{" + identity + R"("startedAt":"2026-01-02T03:04:05Z","results":{}})", nullptr},
      {"{" + identity + R"("startedAt":"2026-01-02T03:04:05Z","results":[1,2,3,4]})", nullptr},
  };
  for (const auto& [text, message] : rows) {
    const auto error = formatErrorOf([&] { TeamVerification::fromJson(Json::parse(text)); });
    if (message) {
      EXPECT_EQ(error, message) << text;
    } else {
      EXPECT_FALSE(error.starts_with("other") || error == "<no error>") << text << ": " << error;
    }
  }
}

TEST(TeamVerificationFile, EncodesTheWholeFileAndReadsItBack) {
  const team_verification_file::Contents contents{
      .history = {TeamVerification("1-1", "task-1", 1, "/w", at(kStart), resultsIn(State::passed, State::failed),
                                   at(kStart + 1000)),
                  TeamVerification("1-1", "task-1", 2, "/w", at(kStart + 2000), TeamVerification::freshResults())},
      .selection = {{"/repo/b", "1-1/task-1"}, {"/repo/a", "1-1/task-2"}}};
  const auto text = team_verification_file::encode(contents);
  EXPECT_TRUE(text.starts_with(R"({"version":1,"history":[{"runId":"1-1","taskId":"task-1","attempt":1,)")) << text;
  EXPECT_TRUE(text.ends_with(R"(],"selection":{"/repo/b":"1-1/task-1","/repo/a":"1-1/task-2"}})")) << text;
  EXPECT_EQ(text.find_first_of(" \n"), std::string::npos);
  EXPECT_EQ(team_verification_file::decode(text), contents);
  EXPECT_EQ(team_verification_file::encode({}), R"({"version":1,"history":[],"selection":{}})");
}

TEST(TeamVerificationFile, RefusesFilesThatBreakTheReadingRules) {
  const std::pair<const char*, const char*> rows[] = {
      {R"({"version":2,"history":[],"selection":{}})", "Version"},
      {R"({"version":"1","history":[],"selection":{}})", "Version"},
      {R"({"history":[],"selection":{}})", "Version"},
      {R"([{"version":1}])", "Version"},
      {R"({"version":1,"selection":{}})", nullptr},
      {R"({"version":1,"history":{},"selection":{}})", nullptr},
      {R"({"version":1,"history":[3],"selection":{}})", nullptr},
      {R"({"version":1,"history":[]})", nullptr},
      {R"({"version":1,"history":[],"selection":[]})", nullptr},
      {R"({"version":1,"history":[],"selection":{"/repo":1}})", nullptr},
  };
  for (const auto& [text, message] : rows) {
    const auto error = formatErrorOf([&] { team_verification_file::decode(text); });
    if (message) {
      EXPECT_EQ(error, message) << text;
    } else {
      EXPECT_FALSE(error.starts_with("other") || error == "<no error>") << text << ": " << error;
    }
  }
  EXPECT_THROW(team_verification_file::decode("{\"version\":1,"), nlohmann::json::parse_error);
}

using TeamVerificationStorageTest = testing::TempWorkspace;

TEST_F(TeamVerificationStorageTest, SavesThroughATemporaryFileAndKeepsTheOldOneOnFailure) {
  const auto folder = base / "scope" / "agent-teams";
  const TeamVerificationStorage storage(folder);
  // A stale temporary file from an interrupted save is replaced.
  run(storage.save("first"));
  std::ofstream(folder / "verification-runs.json.tmp") << "stale";
  run(storage.save("second"));
  EXPECT_EQ(platform::readFileBytes(storage.filePath()), "second");
  EXPECT_FALSE(std::filesystem::exists(folder / "verification-runs.json.tmp"));

  // A temporary name that cannot be written fails the save and leaves the file.
  std::filesystem::create_directory(folder / "verification-runs.json.tmp");
  EXPECT_THROW(run(storage.save("third")), std::filesystem::filesystem_error);
  EXPECT_EQ(platform::readFileBytes(storage.filePath()), "second");
}

}  // namespace team_verification_test
}  // namespace tarvik
