// Stops a commit of the edit gate at every point it passes, in a child process that
// dies on the spot, and checks that the next use of a gate finds every file exactly in
// its old or its new state, with nothing left over. A commit of several files is rolled
// forward exactly as far as its files got: the state is the old one with a prefix of
// the commit's changes applied, and the history holds exactly that prefix.
#include "app/workspace/file_workspace_gate.hpp"
#include "app/workspace/testing/temp_workspace.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <utility>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

constexpr int kCrashed = 77;

struct Scenario {
  std::string name;
  Files before;
  std::function<FileEditOperation()> operation;
  Files after;
  /// The states in between, one per change of the commit already on disk.
  std::vector<Files> between = {};
  /// A write the same task makes in the child just before the operation, run to its end:
  /// a task whose step numbers the gate knows already begins its commit in the trip off
  /// the loop that plans it. `before` holds the file as the write leaves it.
  std::optional<std::pair<std::string, std::string>> earlier = std::nullopt;
};

std::vector<Scenario> scenarios() {
  return {
      {"modify", {{"a.txt", "old"}, {"b.txt", "b"}}, [] { return FileEditOperation(WriteFileOperation{"a.txt", "new"}); },
       {{"a.txt", "new"}, {"b.txt", "b"}}},
      {"create", {{"dir/b.txt", "b"}}, [] { return FileEditOperation(WriteFileOperation{"dir/new.txt", "fresh"}); },
       {{"dir/b.txt", "b"}, {"dir/new.txt", "fresh"}}},
      {"delete", {{"a.txt", "old"}, {"b.txt", "b"}}, [] { return FileEditOperation(DeleteFileOperation{"a.txt"}); },
       {{"b.txt", "b"}}},
      {"rename", {{"a.txt", "old"}}, [] { return FileEditOperation(RenameFileOperation{"a.txt", "sub/c.txt"}); },
       {{"sub/c.txt", "old"}}},
      {"folder", {{"lib/x.txt", "x"}, {"lib/y/z.txt", "z"}, {"keep.txt", "k"}},
       [] { return FileEditOperation(DeleteFileOperation{"lib"}); }, {{"keep.txt", "k"}},
       {{{"lib/y/z.txt", "z"}, {"keep.txt", "k"}}}},
      {"modify after another edit", {{"a.txt", "old"}, {"w.txt", "w1"}},
       [] { return FileEditOperation(WriteFileOperation{"a.txt", "new"}); }, {{"a.txt", "new"}, {"w.txt", "w1"}}, {},
       std::pair<std::string, std::string>{"w.txt", "w1"}},
      {"create after another edit", {{"w.txt", "w1"}},
       [] { return FileEditOperation(WriteFileOperation{"dir/new.txt", "fresh"}); },
       {{"dir/new.txt", "fresh"}, {"w.txt", "w1"}}, {}, std::pair<std::string, std::string>{"w.txt", "w1"}},
  };
}

const Scenario& scenarioNamed(const std::string& name) {
  static const auto all = scenarios();
  for (const auto& s : all) {
    if (s.name == name) return s;
  }
  throw std::runtime_error("no scenario " + name);
}

Files regularFilesOf(const fs::path& root) {
  Files out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const auto relative = it->path().lexically_relative(root).generic_string();
    if (relative == ".tarvik") {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    std::ifstream in(it->path(), std::ios::binary);
    out[relative] = std::string(std::istreambuf_iterator<char>(in), {});
  }
  return out;
}

std::vector<std::string> leftoversOf(const fs::path& root) {
  std::vector<std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const auto name = entry.path().filename().string();
    const auto relative = entry.path().lexically_relative(root).generic_string();
    if (name.find(".tarvik-tmp-") != std::string::npos || name.find(".tmp-") != std::string::npos ||
        (relative.starts_with(".tarvik/history/journal/writes/") && entry.is_regular_file())) {
      out.push_back(relative);
    }
  }
  return out;
}

/// Runs in the child: applies the scenario's operation and dies at the `crashAt`-th
/// point of the commit.
TEST(GateCrashChild, DISABLED_Run) {
  const char* root = std::getenv("TARVIK_CRASH_ROOT");
  const char* scenario = std::getenv("TARVIK_CRASH_SCENARIO");
  const char* crashAt = std::getenv("TARVIK_CRASH_AT");
  if (!root || !scenario || !crashAt) GTEST_SKIP() << "run by GateCrash only";
  auto seen = std::make_shared<std::atomic<int>>(0);
  auto armed = std::make_shared<std::atomic<bool>>(false);
  const int stopAt = std::atoi(crashAt);
  CommitProbe probe = [seen, armed, stopAt](std::string_view) {
    if (*armed && ++*seen == stopAt) ::_exit(kCrashed);
  };
  platform::EventLoop loop;
  auto gate = loop.runUntilComplete(FileWorkspaceGate::open(root, probe));
  const auto& chosen = scenarioNamed(scenario);
  if (const auto& earlier = chosen.earlier) {
    const auto first = loop.runUntilComplete(gate->apply(WriteFileOperation{earlier->first, earlier->second}, FileEditContext("t")));
    ASSERT_TRUE(std::holds_alternative<FileEditApplied>(first)) << toString(first);
  }
  *armed = true;
  const auto result = loop.runUntilComplete(gate->apply(chosen.operation(), FileEditContext("t")));
  ASSERT_TRUE(std::holds_alternative<FileEditApplied>(result)) << toString(result);
  std::cout.flush();
  ::_exit(0);
}

int runChild(const fs::path& root, const std::string& scenario, int crashAt) {
  const std::string rootEnv = "TARVIK_CRASH_ROOT=" + root.string();
  const std::string scenarioEnv = "TARVIK_CRASH_SCENARIO=" + scenario;
  const std::string crashEnv = "TARVIK_CRASH_AT=" + std::to_string(crashAt);
  std::vector<std::string> env{rootEnv, scenarioEnv, crashEnv};
  for (char** e = environ; *e; ++e) {
    if (!std::string_view(*e).starts_with("TARVIK_CRASH_")) env.emplace_back(*e);
  }
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=GateCrashChild.DISABLED_Run";
  std::string disabled = "--gtest_also_run_disabled_tests";
  std::string quiet = "--gtest_brief=1";
  char* argv[] = {self.data(), filter.data(), disabled.data(), quiet.data(), nullptr};
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, STDOUT_FILENO);
    ::execve(self.c_str(), argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class GateCrash : public testing::TempWorkspace {};

TEST_F(GateCrash, EveryPointOfACommitRecoversEachFileToItsOldOrNewState) {
  int crashPoints = 0;
  for (const auto& scenario : scenarios()) {
    for (int crashAt = 1;; ++crashAt) {
      SCOPED_TRACE(scenario.name + " stopped at point " + std::to_string(crashAt));
      fs::remove_all(root);
      fs::create_directories(root);
      // History before the commit: the files were written through the gate.
      std::size_t recordsBefore = 0;
      {
        auto gate = run(FileWorkspaceGate::open(root));
        for (auto [path, bytes] : scenario.before) {
          // The child's earlier write brings the file to the state `before` shows.
          if (scenario.earlier && scenario.earlier->first == path) bytes = "an older " + bytes;
          run(gate->apply(WriteFileOperation{path, bytes}, FileEditContext("t")));
          ++recordsBefore;
        }
      }
      if (scenario.earlier) ++recordsBefore;
      const int status = runChild(root, scenario.name, crashAt);
      ASSERT_TRUE(status == kCrashed || status == 0) << "child status " << status;
      if (status == 0) {
        EXPECT_EQ(regularFilesOf(root), scenario.after);
        break;
      }
      ++crashPoints;
      auto gate = run(FileWorkspaceGate::open(root));
      // Any action runs the first-use preparation, which recovers.
      std::function<awaitable<int>()> nothing = []() -> awaitable<int> { co_return 0; };
      run(gate->runSerially(nothing));
      std::vector<Files> states{scenario.before};
      states.insert(states.end(), scenario.between.begin(), scenario.between.end());
      states.push_back(scenario.after);
      const auto files = regularFilesOf(root);
      const auto state = std::find(states.begin(), states.end(), files);
      ASSERT_NE(state, states.end()) << "neither the old nor the new state";
      const auto applied = static_cast<std::size_t>(state - states.begin());
      EXPECT_EQ(leftoversOf(root), std::vector<std::string>{});
      EXPECT_TRUE(gate->recoveryPendingKeys().empty());
      const auto records = run(gate->chains().snapshotsOfTask("t"));
      EXPECT_EQ(records.size(), recordsBefore + applied);
      // Every content the history names can be fetched back.
      for (const auto& r : records) {
        for (const auto& hash : {r.base, r.result}) {
          if (hash) {
            EXPECT_NO_THROW(run(gate->blobs().read(*hash))) << r.toString();
          }
        }
      }
      // The gate goes on: the next commit numbers its step after the recovered history.
      const auto next = run(gate->apply(WriteFileOperation{"after.txt", "x"}, FileEditContext("t")));
      ASSERT_TRUE(std::holds_alternative<FileEditApplied>(next));
      EXPECT_EQ(std::get<FileEditApplied>(next).edits.at(0).seq, static_cast<long long>(records.size()));
    }
  }
  std::cout << "crash points covered: " << crashPoints << "\n";
  RecordProperty("crash_points", crashPoints);
  EXPECT_GE(crashPoints, 40);
}

}  // namespace
}  // namespace tarvik
