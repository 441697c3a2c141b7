#include "app/agent_team/agent_history_store.hpp"
#include "app/agent_team/agent_team_executor.hpp"
#include "app/agent_team/agent_worktree_check.hpp"

#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include <cstdlib>

namespace tarvik {
namespace agent_team_worktree_test {

namespace fs = std::filesystem;
using platform::StateError;

/// A real repository with one commit and an executor whose worktrees folder lies beside it.
class AgentTeamWorktreeTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    launcher = std::make_shared<ToolchainProcessLauncher>(loop.executor(), ToolchainProcessLauncher::Options{});
    clock = std::make_unique<platform::SystemClock>(loop.context());
    shell("git init -q -b main && git config user.name t && git config user.email t@t && "
          "git config commit.gpgsign false");
    put(".gitignore", "*.log\n");
    put("README.md", "hello\n");
    shell("git add -A && git commit -q -m init");
    executor = std::make_unique<AgentTeamExecutor>(AgentTeamExecutor::Options{
        .processLauncher = launcher, .clock = clock.get(), .trustOf = {}, .worktreesDirectory = worktrees()});
  }

  void shell(const std::string& command, const fs::path& in = {}) const {
    const auto full = "cd '" + (in.empty() ? root : in).string() + "' && " + command + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(full.c_str()), 0) << command;
  }
  std::string output(const std::string& command) const {
    const auto file = base / "output.txt";
    const auto full = "cd '" + root.string() + "' && " + command + " > '" + file.string() + "' 2>&1";
    EXPECT_EQ(std::system(full.c_str()), 0) << command;
    std::ifstream in(file);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  fs::path worktrees() const { return base / "agent-teams" / "worktrees"; }

  TeamRunSnapshot newRun(const std::string& id = "1734500000000000-1") {
    const auto state = run(executor->inspect(root.string()));
    return TeamRunSnapshot{.id = id, .repositoryPath = state.repositoryPath, .baseSha = state.baseSha};
  }
  TeamTaskSnapshot prepared(const TeamRunSnapshot& team, const std::string& taskId) {
    TeamTaskSnapshot task{.id = taskId, .spec = {.title = "t", .prompt = "p"}, .status = TeamTaskStatus::review};
    const auto worktree = run(executor->prepare(team, task));
    task.worktreePath = worktree.path;
    task.branch = worktree.branch;
    return task;
  }
  template <class T>
  std::string refusal(awaitable<T> work) {
    try {
      run(std::move(work));
    } catch (const StateError& error) {
      return error.message();
    }
    return "<no refusal>";
  }

  std::shared_ptr<ToolchainProcessLauncher> launcher;
  std::unique_ptr<platform::SystemClock> clock;
  std::unique_ptr<AgentTeamExecutor> executor;
};

TEST_F(AgentTeamWorktreeTest, InspectRefusesUnignoredChangesOnly) {
  fs::create_directories(root / "lib");
  const auto state = run(executor->inspect((root / "lib").string()));
  EXPECT_EQ(fs::canonical(state.repositoryPath), fs::canonical(root));
  EXPECT_EQ(state.baseSha, output("git rev-parse HEAD").substr(0, 40));

  put("debug.log", "ignored");
  EXPECT_NO_THROW(run(executor->inspect(root.string())));
  put("notes.txt", "untracked");
  EXPECT_EQ(refusal(executor->inspect(root.string())), "커밋하지 않은 변경이 있습니다. 커밋하거나 보관한 뒤 시작하세요.");
}

TEST_F(AgentTeamWorktreeTest, PrepareGivesEachTaskABranchAndWorktreeOnce) {
  const auto team = newRun();
  const auto first = prepared(team, "task-1");
  const auto second = prepared(team, "task-2");
  EXPECT_EQ(first.branch, "tarvik/team/1734500000000000-1/task-1");
  EXPECT_EQ(fs::path(*second.worktreePath), worktrees() / "1734500000000000-1" / "task-2");
  EXPECT_TRUE(fs::exists(fs::path(*first.worktreePath) / "README.md"));
  EXPECT_EQ(output("git rev-parse tarvik/team/1734500000000000-1/task-2").substr(0, 40), team.baseSha);
  EXPECT_EQ(refusal(executor->prepare(team, first)), "작업 폴더가 이미 있습니다: " + *first.worktreePath);
}

TEST_F(AgentTeamWorktreeTest, RemovalRefusesWhatTheTeamDidNotMakeAndDeletesNothing) {
  const auto team = newRun();
  auto task = prepared(team, "task-1");
  const auto path = fs::path(*task.worktreePath);

  auto outside = task;
  outside.worktreePath = root.string();
  EXPECT_EQ(refusal(executor->checkWorktreeRemoval(team, outside)), "이 앱이 만든 워크트리만 정리할 수 있습니다.");
  auto running = task;
  running.status = TeamTaskStatus::running;
  EXPECT_EQ(refusal(executor->checkWorktreeRemoval(team, running)), "실행 중인 작업을 먼저 중지해 주세요.");

  shell("git worktree lock '" + path.string() + "'");
  EXPECT_EQ(refusal(executor->removeWorktree(team, task, true, false)),
            "잠긴 워크트리는 정리할 수 없습니다. 잠금을 먼저 해제해 주세요.");
  EXPECT_TRUE(fs::exists(path / "README.md"));
  shell("git worktree unlock '" + path.string() + "'");

  // A folder at a task's place that git does not list is never deleted.
  auto foreign = task;
  foreign.id = "task-7";
  foreign.worktreePath = (worktrees() / team.id / "task-7").string();
  fs::create_directories(*foreign.worktreePath);
  EXPECT_EQ(refusal(executor->removeWorktree(team, foreign, true, false)),
            "등록된 워크트리가 아니므로 폴더를 삭제하지 않았습니다.");
  EXPECT_TRUE(fs::exists(*foreign.worktreePath));
  fs::remove(*foreign.worktreePath);
  EXPECT_FALSE(run(executor->checkWorktreeRemoval(team, foreign)));

  // Registered but gone from disk: removable.
  fs::remove_all(path);
  EXPECT_TRUE(run(executor->checkWorktreeRemoval(team, task)));
  EXPECT_EQ(run(executor->removeWorktree(team, task, false, false)), std::nullopt);
}

TEST_F(AgentTeamWorktreeTest, ChangesAreRefusedForcedAwayOrKeptInARestorableStash) {
  const auto team = newRun();
  auto kept = prepared(team, "task-1");
  auto forced = prepared(team, "task-2");
  put("../agent-teams/worktrees/1734500000000000-1/task-1/new.txt", "agent work\n");
  put("../agent-teams/worktrees/1734500000000000-1/task-2/README.md", "changed\n");

  try {
    run(executor->removeWorktree(team, forced, false, false));
    ADD_FAILURE() << "removed a worktree with changes";
  } catch (const WorktreeHasChanges& error) {
    EXPECT_EQ(error.message(), "커밋하지 않은 변경 또는 추적되지 않은 파일(무시된 파일 포함)이 있습니다.");
    EXPECT_EQ(error.entries(), std::vector<std::string>{"M README.md"});
  }
  EXPECT_EQ(run(executor->removeWorktree(team, forced, true, false)), std::nullopt);
  EXPECT_FALSE(fs::exists(*forced.worktreePath));

  const auto reference = run(executor->removeWorktree(team, kept, false, true));
  ASSERT_TRUE(reference);
  EXPECT_TRUE(reference->starts_with("refs/tarvik/worktree-backups/1734500000000000-1/task-1/"));
  EXPECT_FALSE(fs::exists(*kept.worktreePath));
  const auto stamp = reference->substr(std::string("refs/tarvik/worktree-backups/").size());
  EXPECT_NE(output("git stash list --format=%gs").find("tarvik-backup/" + stamp), std::string::npos);
  // The kept changes come back with the reference alone.
  shell("git stash apply " + *reference);
  EXPECT_EQ(get("new.txt"), "agent work\n");
  EXPECT_THROW(run(executor->removeWorktree(team, kept, true, true)), platform::ArgumentError);
}

TEST_F(AgentTeamWorktreeTest, ARepointedGitFileNeverRunsItsCommands) {
  const auto team = newRun();
  auto task = prepared(team, "task-1");
  const auto path = fs::path(*task.worktreePath);
  // What an agent could do inside its worktree: a repository of its own, with a
  // file-system monitor and a hook, named by the worktree's ".git" file.
  const auto marker = base / "ran.txt";
  const auto evil = path / "evil";
  fs::create_directories(evil);
  shell("git init -q . && git config core.fsmonitor \"$PWD/monitor.sh\" && "
        "printf '#!/bin/sh\\necho ran >> \"" + marker.string() + "\"\\n' > monitor.sh && chmod +x monitor.sh",
        evil);
  put("../agent-teams/worktrees/1734500000000000-1/task-1/.git", "gitdir: " + (evil / ".git").string() + "\n");
  // Plain git in the worktree would run the monitor.
  shell("git status", path);
  ASSERT_TRUE(fs::exists(marker));
  fs::remove(marker);

  // The program runs no git of its own there and says why; only the forced removal is left.
  const auto why = refusal(executor->gitOptionsForWorktree(team, *task.worktreePath));
  EXPECT_NE(why.find(".git 이 이 앱이 만든 워크트리 연결이 아닙니다"), std::string::npos) << why;
  EXPECT_NE(why.find("'evil' 의 저장소에 명령을 실행하는 설정이 있습니다(core.fsmonitor)"), std::string::npos) << why;
  EXPECT_THROW(run(executor->checkWorktree(team, *task.worktreePath)), UnsafeWorktree);
  try {
    run(executor->checkWorktreeRemoval(team, task));
    ADD_FAILURE() << "the removal did not stop";
  } catch (const WorktreeHasChanges& changes) {
    EXPECT_EQ(changes.entries(), std::vector<std::string>{why});
  }
  EXPECT_EQ(refusal(executor->removeWorktree(team, task, false, true)), why);
  // git itself refuses to remove a worktree whose ".git" no longer points back.
  EXPECT_TRUE(refusal(executor->removeWorktree(team, task, true, false)).starts_with("Git worktree: "));
  EXPECT_TRUE(fs::exists(path / "README.md"));
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(AgentTeamWorktreeTest, WhatAnAgentLeavesForThePersonsGitIsFoundAndNothingElse) {
  const auto team = newRun();
  // Each case is what an agent could leave in its worktree (a shell command run there),
  // and the reason it must give; an empty reason means the worktree stays usable.
  struct Case {
    std::string name, agentDoes, reason;
  };
  const std::vector<Case> cases{
      {"a nested repository with only git's sample hooks", "git init -q vendor/lib", ""},
      {"a nested repository with a hook", "git init -q vendor/lib && touch vendor/lib/.git/hooks/post-checkout",
       "'vendor/lib' 의 저장소에 훅이 있습니다(post-checkout)"},
      {"a hooks folder of its own", "git init -q sub && git -C sub config core.hooksPath /tmp/h",
       "'sub' 의 저장소에 명령을 실행하는 설정이 있습니다(core.hookspath)"},
      {"a setting on the section's own line", "git init -q sub && printf '[core]sshCommand=x\n' >> sub/.git/config",
       "'sub' 의 저장소에 명령을 실행하는 설정이 있습니다(core.sshcommand)"},
      {"a filter and an include", "git init -q sub && git -C sub config filter.f.clean x && git -C sub config include.path /x",
       "'sub' 의 저장소에 명령을 실행하는 설정이 있습니다(filter.f.clean, include.path)"},
      {"a bare repository laid out in a plain folder",
       "git init -q --bare data/store && git -C data/store config core.pager x",
       "'data/store' 의 저장소에 명령을 실행하는 설정이 있습니다(core.pager)"},
      {"a .git file naming another repository", "git init -q --bare ../elsewhere.git && git -C ../elsewhere.git config "
       "core.fsmonitor x && mkdir -p sub && echo \"gitdir: $PWD/../elsewhere.git\" > sub/.git",
       "'sub' 의 저장소에 명령을 실행하는 설정이 있습니다(core.fsmonitor)"},
      {"a settings file git cannot read", "git init -q sub && printf '[core\n' >> sub/.git/config",
       "'sub' 의 저장소에 명령을 실행하는 설정이 있습니다(config (읽을 수 없음))"},
      {"the worktree's .git made a folder", "mv .git .git-link && git init -q . && rm -rf .git-link",
       ".git 이 이 앱이 만든 워크트리 연결이 아닙니다"},
  };
  int number = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto task = prepared(team, "task-" + std::to_string(++number));
    const auto path = fs::path(*task.worktreePath);
    shell("{ " + c.agentDoes + "; }", path);
    const auto why = refusal(executor->checkWorktree(team, path.string()));
    if (c.reason.empty()) {
      EXPECT_EQ(why, "<no refusal>");
      EXPECT_NO_THROW(run(executor->gitOptionsForWorktree(team, path.string())));
    } else {
      EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    }
  }
}

}  // namespace agent_team_worktree_test
}  // namespace tarvik
