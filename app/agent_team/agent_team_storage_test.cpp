#include "app/agent_team/agent_team_storage.hpp"
#include "app/agent_team/agent_team_run_file.hpp"
#include "app/knowledge/knowledge_trace.hpp"

#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace tarvik {
namespace agent_team_storage_test {

namespace fs = std::filesystem;
namespace run_file = agent_team_run_file;

class AgentTeamStorageTest : public testing::TempWorkspace {
 protected:
  fs::path folder() const { return root / "scope" / "agent-teams"; }
  std::string runFile() const { return get("scope/agent-teams/agent-teams.json"); }
  void putRunFile(const std::string& text) { put("scope/agent-teams/agent-teams.json", text); }
};

TeamRunSnapshot runWith(std::string id, std::vector<TeamTaskStatus> statuses) {
  TeamRunSnapshot run{.id = std::move(id), .repositoryPath = "/repo", .baseSha = "abc"};
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    run.tasks.push_back(TeamTaskSnapshot{.id = "task-" + std::to_string(i + 1),
                                         .spec = {.title = "t", .prompt = "p"},
                                         .status = statuses[i],
                                         .output = "printed",
                                         .error = "earlier",
                                         .exitCode = 1,
                                         .evidence = std::make_shared<const KnowledgeTrace>(KnowledgeTrace{.question = "q"})});
  }
  return run;
}

TEST_F(AgentTeamStorageTest, WriteMetadataCreatesTheFolderAndReplacesAStaleTemporaryFile) {
  const AgentTeamStorage storage(folder());
  run(storage.writeMetadata("[]"));
  EXPECT_EQ(runFile(), "[]");
  // Every write once went through this one temporary name; a leftover of it goes.
  put("scope/agent-teams/agent-teams.json.tmp", "[{\"half");
  run(storage.writeMetadata(R"([{"id":"1-1"}])"));
  EXPECT_EQ(runFile(), R"([{"id":"1-1"}])");
  EXPECT_EQ(tree("scope/agent-teams"), std::vector<std::string>{"scope/agent-teams/agent-teams.json"});
}

TEST_F(AgentTeamStorageTest, WriteMetadataFailureKeepsThePreviousFile) {
  const AgentTeamStorage storage(folder());
  run(storage.writeMetadata("[]"));
  // A directory in that old temporary name's place makes the write fail before the rename.
  fs::create_directory(folder() / "agent-teams.json.tmp");
  EXPECT_THROW(run(storage.writeMetadata("[1]")), fs::filesystem_error);
  EXPECT_EQ(runFile(), "[]");
}

TEST_F(AgentTeamStorageTest, OverlappingWritesOfOneFileEachLandWhole) {
  // With one temporary name for every write, one writer truncates or renames away the
  // file another is still writing: writes fail or leave a mix.
  const AgentTeamStorage storage(folder());
  constexpr int kWriters = 4;
  constexpr int kWrites = 25;
  std::vector<std::string> texts;
  for (int w = 0; w < kWriters; ++w) texts.push_back('"' + std::string(256 * 1024, char('a' + w)) + '"');
  std::atomic<int> failures{0};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&, w] {
      platform::EventLoop own;
      for (int i = 0; i < kWrites; ++i) {
        try {
          own.runUntilComplete(storage.writeMetadata(texts[w]));
        } catch (const std::exception&) {
          ++failures;
        }
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(failures, 0);
  EXPECT_NE(std::find(texts.begin(), texts.end(), runFile()), texts.end());
  EXPECT_EQ(tree("scope/agent-teams"), std::vector<std::string>{"scope/agent-teams/agent-teams.json"});
}

TEST_F(AgentTeamStorageTest, CreateRunDirectoryChecksTheIdFirst) {
  const AgentTeamStorage storage(folder() / "worktrees");
  for (const std::string id : {"-1", "a/b", "1.2", "", "..", "1 2", "ä1"}) {
    try {
      run(storage.createRunDirectory(id));
      ADD_FAILURE() << "accepted " << id;
    } catch (const platform::ArgumentError& error) {
      EXPECT_EQ(error.name(), "runId");
      EXPECT_EQ(error.message(), "Invalid private run identifier");
      EXPECT_EQ(error.value(), id);
    }
  }
  EXPECT_FALSE(fs::exists(folder()));
  run(storage.createRunDirectory("1734500000000000-3"));
  run(storage.createRunDirectory("1734500000000000-3"));
  run(storage.createRunDirectory("A_b-c"));
  EXPECT_TRUE(fs::is_directory(folder() / "worktrees" / "1734500000000000-3"));
  EXPECT_TRUE(fs::is_directory(folder() / "worktrees" / "A_b-c"));
}

TEST_F(AgentTeamStorageTest, RestoreWritesActiveTasksBackInterruptedBeforeItCompletes) {
  using S = TeamTaskStatus;
  const std::vector<TeamRunSnapshot> stored{
      runWith("2-2", {S::queued, S::preparing, S::running}),
      runWith("1-1", {S::review, S::completed, S::failed, S::cancelled, S::interrupted}),
  };
  putRunFile(run_file::encode(stored));

  const auto restored = run(run_file::restore(folder()));
  EXPECT_FALSE(restored.writeError);
  ASSERT_EQ(restored.runs.size(), 2u);
  EXPECT_EQ(restored.runs[0].id, "2-2");
  for (const auto& task : restored.runs[0].tasks) {
    EXPECT_EQ(task.status, S::interrupted);
    EXPECT_EQ(task.error, std::string(run_file::kInterruptedByExit));
    EXPECT_EQ(task.output, "printed");
    EXPECT_EQ(task.exitCode, 1);
    ASSERT_TRUE(task.evidence);
    EXPECT_EQ(task.evidence->question, "q");
  }
  // Traces compare by identity: the read copy is another object with the same content.
  EXPECT_EQ(restored.runs[1].toJson(), stored[1].toJson());
  // The file on disk already says so: nothing reads it as still running after a restart.
  EXPECT_EQ(runFile(), run_file::encode(restored.runs));
  EXPECT_EQ(runFile().find("\"running\""), std::string::npos);
}

TEST_F(AgentTeamStorageTest, MissingFileRestoresNothingAndWritesNothing) {
  const auto restored = run(run_file::restore(folder()));
  EXPECT_TRUE(restored.runs.empty());
  EXPECT_FALSE(fs::exists(folder()));
  putRunFile("[]");
  EXPECT_TRUE(run(run_file::restore(folder())).runs.empty());
}

TEST_F(AgentTeamStorageTest, UnreadableFileFailsTheWholeRestoreAndStaysUntouched) {
  const auto good = run_file::encode({runWith("2-2", {TeamTaskStatus::running})});
  auto secondWithoutBase = nlohmann::ordered_json::parse(run_file::encode(
      {runWith("2-2", {TeamTaskStatus::running}), runWith("1-1", {TeamTaskStatus::completed})}));
  secondWithoutBase[1].erase("baseSha");
  for (const std::string& text : {std::string(R"({"runs":[]})"), secondWithoutBase.dump(), good.substr(0, 40),
                                 std::string("[\"\xff\"]"), std::string("[1]"), std::string()}) {
    putRunFile(text);
    EXPECT_ANY_THROW(run(run_file::restore(folder()))) << text;
    EXPECT_EQ(runFile(), text);
  }
  // A folder in the file's place cannot be read either.
  fs::remove(folder() / "agent-teams.json");
  fs::create_directory(folder() / "agent-teams.json");
  EXPECT_ANY_THROW(run(run_file::restore(folder())));
  EXPECT_TRUE(fs::is_directory(folder() / "agent-teams.json"));
}

TEST_F(AgentTeamStorageTest, FailedWriteBackStillRestores) {
  putRunFile(run_file::encode({runWith("2-2", {TeamTaskStatus::running})}));
  fs::create_directory(folder() / "agent-teams.json.tmp");
  const auto restored = run(run_file::restore(folder()));
  EXPECT_TRUE(restored.writeError);
  ASSERT_EQ(restored.runs.size(), 1u);
  EXPECT_EQ(restored.runs[0].tasks[0].status, TeamTaskStatus::interrupted);
}

}  // namespace agent_team_storage_test
}  // namespace tarvik
