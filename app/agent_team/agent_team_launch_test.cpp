#include "app/agent_team/agent_team_executor.hpp"
#include "app/agent_team/agent_team_sandbox.hpp"
#include "app/agent_team/team_headless_output.hpp"
#include "app/agent_team/testing/fake_agent_sandbox.hpp"

#include "app/contracts/agent_cli_arguments.hpp"
#include "app/knowledge/knowledge_context.hpp"
#include "app/knowledge/knowledge_trace.hpp"
#include "app/terminal/desktop_pty_spawner.hpp"
#include "app/terminal/tarvik_xterm_session.hpp"
#include "app/toolchain/launched_process.hpp"
#include "app/toolchain/toolchain_process_launcher.hpp"
#include "app/workspace/testing/temp_workspace.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace tarvik {
namespace agent_team_launch_test {

namespace fs = std::filesystem;

/// A real repository with a prepared task worktree, and fake agent command lines first on
/// the agents' search path.
class AgentTeamLaunchTest : public testing::TempWorkspace {
 protected:
  void SetUp() override {
    TempWorkspace::SetUp();
    clock = std::make_unique<platform::SystemClock>(loop.context());
    gitLauncher = std::make_shared<ToolchainProcessLauncher>(loop.executor(), ToolchainProcessLauncher::Options{});
    fs::create_directories(bin());
    sandbox = testing::makeFakeAgentSandbox(loop.executor(), bin(), base, clock.get());
    makeExecutor(std::chrono::seconds(10));

    ASSERT_EQ(std::system(("cd '" + root.string() +
                           "' && git init -q -b main && git config user.name t && git config user.email t@t && "
                           "git config commit.gpgsign false && echo hi > README.md && git add -A && "
                           "git commit -q -m init")
                              .c_str()),
              0);
    const auto state = run(executor->inspect(root.string()));
    team = TeamRunSnapshot{.id = "1734500000000000-1", .repositoryPath = state.repositoryPath,
                           .baseSha = state.baseSha};
  }
  void TearDown() override {
    executor.reset();
    if (sandbox) run(sandbox->close());
    sandbox.reset();
    loop.run();
    TempWorkspace::TearDown();
  }

  void makeExecutor(std::chrono::milliseconds probeLimit) {
    executor = std::make_unique<AgentTeamExecutor>(AgentTeamExecutor::Options{
        .launcher = sandbox->launcher(),
        .launcherFor = [this](const TeamTaskSnapshot& task) { return sandbox->launcherFor(task.spec.networkPolicy()); },
        .processLauncher = gitLauncher,
        .clock = clock.get(),
        .trustOf = [this](const RepositoryKey&) -> awaitable<WorkspaceTrust> {
          co_return trusted ? WorkspaceTrust::trusted : WorkspaceTrust::untrusted;
        },
        .worktreesDirectory = base / "agent-teams" / "worktrees",
        .probeTimeLimit = probeLimit});
  }

  fs::path bin() const { return base / "bin"; }
  fs::path logOf(const std::string& name) const { return base / (name + ".log"); }
  std::string read(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }

  /// A fake agent `name` that logs its working folder and arguments, then runs `body`.
  void fakeAgent(const std::string& name, const std::string& body) const {
    const auto path = bin() / name;
    std::ofstream(path, std::ios::trunc) << "#!/bin/bash\n"
                                         << "{ pwd; printf '%s\\n' \"$@\"; } > '" << logOf(name).string() << "'\n"
                                         << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }

  TeamTaskSnapshot preparedTask(const std::string& id, CodingAgent agent, bool interactive = false) {
    TeamTaskSnapshot task{.id = id,
                          .spec = {.title = "t", .prompt = "fix the bug", .provider = agent, .interactive = interactive},
                          .status = TeamTaskStatus::preparing};
    const auto worktree = run(executor->prepare(team, task));
    task.worktreePath = worktree.path;
    task.branch = worktree.branch;
    return task;
  }

  struct Finished {
    std::string stdout;
    int exitCode = 0;
  };
  /// Feeds the prompt, reads everything and waits for the exit, as the controller does.
  Finished finish(LaunchedProcess& process, const std::string& prompt) {
    return run([&]() -> awaitable<Finished> {
      co_await process.writeStdin(prompt + "\n");
      process.closeStdin();
      Finished out;
      while (auto piece = co_await process.readStdout()) out.stdout += *piece;
      while (co_await process.readStderr()) {
      }
      out.exitCode = co_await process.exitCode();
      co_return out;
    }());
  }

  template <class T>
  std::string refusal(awaitable<T> work) {
    try {
      run(std::move(work));
    } catch (const platform::StateError& error) {
      return error.message();
    }
    return "<no refusal>";
  }

  /// Waits (bounded) until no process `pid` runs any more.
  static bool gone(pid_t pid) {
    for (int i = 0; i < 500; ++i) {
      if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::unique_ptr<platform::SystemClock> clock;
  std::shared_ptr<ToolchainProcessLauncher> gitLauncher;
  std::unique_ptr<AgentTeamSandbox> sandbox;
  std::unique_ptr<AgentTeamExecutor> executor;
  TeamRunSnapshot team;
  bool trusted = true;
};

TEST_F(AgentTeamLaunchTest, HeadlessAgentsRunInTheirWorktreeAndAreJudgedByTheirOutput) {
  const std::optional<std::string> ok;
  struct Row {
    CodingAgent agent;
    std::string body;
    std::optional<std::string> want;
    std::vector<std::string> arguments;
  };
  const std::vector<std::string> claudeArgs{"-p", "--dangerously-skip-permissions", "--output-format", "json"};
  const std::vector<std::string> codexArgs{"exec", "--dangerously-bypass-approvals-and-sandbox", "--color", "never",
                                           "--json", "-"};
  const std::vector<std::string> opencodeArgs{"run", "--auto", "--format", "json", "--agent", "build"};
  const std::string stdinLog = "cat > \"$(dirname \"$0\")/../stdin.log\"\n";
  const Row rows[] = {
      {CodingAgent::claude, stdinLog + R"(echo '{"type":"result","is_error":false,"permission_denials":[]}')", ok,
       claudeArgs},
      {CodingAgent::claude, stdinLog + R"(echo '{"type":"result","is_error":true}')",
       "에이전트 오류 또는 권한 거부가 발생했습니다. 출력을 확인하세요.", claudeArgs},
      {CodingAgent::claude, stdinLog + "echo 'not json'", "에이전트 JSON 결과를 확인할 수 없습니다.", claudeArgs},
      {CodingAgent::codex,
       stdinLog + R"(printf '%s\n' '{"type":"thread.started"}' 'noise' '{"type":"turn.completed"}')", ok, codexArgs},
      {CodingAgent::codex, stdinLog + R"(printf '%s\n' '{"type":"turn.completed"}' '{"type":"error"}')",
       "에이전트가 오류를 보고했습니다. 출력을 확인하세요.", codexArgs},
      {CodingAgent::opencode,
       stdinLog + R"(printf '%s\n' '{"type":"step_start"}' '{"type":"step_finish","part":{"reason":"stop"}}')", ok,
       opencodeArgs},
      {CodingAgent::opencode, stdinLog + R"(echo '{"type":"step_finish","part":{"reason":"stop"}}'; exit 3)",
       "에이전트 종료 코드: 3", opencodeArgs},
  };
  int n = 0;
  for (const auto& row : rows) {
    const auto name = std::string(codingAgentName(row.agent));
    SCOPED_TRACE(name + " " + row.body);
    fakeAgent(name, row.body);
    const auto task = preparedTask("task-" + std::to_string(++n), row.agent);
    auto process = run(executor->launch(task));
    const auto finished = finish(*process, "fix the bug");
    EXPECT_EQ(AgentTeamExecutor::resultError(row.agent, finished.stdout, finished.exitCode), row.want);

    std::vector<std::string> expected{fs::canonical(*task.worktreePath).string()};
    expected.insert(expected.end(), row.arguments.begin(), row.arguments.end());
    EXPECT_EQ(read(logOf(name)), [&] {
      std::string lines;
      for (const auto& line : expected) lines += line + "\n";
      return lines;
    }());
    EXPECT_EQ(read(base / "stdin.log"), "fix the bug\n");
  }
}

TEST_F(AgentTeamLaunchTest, UntrustedRepositoryRestrictsOrRefusesTheAgent) {
  trusted = false;
  fakeAgent("claude", "cat >/dev/null");
  auto claude = run(executor->launch(preparedTask("task-1", CodingAgent::claude)));
  finish(*claude, "p");
  EXPECT_EQ(read(logOf("claude")).substr(read(logOf("claude")).find('\n') + 1),
            "-p\n--permission-mode\nplan\n--setting-sources\nuser\n--strict-mcp-config\n--output-format\njson\n");

  fakeAgent("opencode", "touch \"$(dirname \"$0\")/../opencode-ran\"");
  const auto opencode = preparedTask("task-2", CodingAgent::opencode);
  EXPECT_THROW(run(executor->launch(opencode)), RestrictedLaunchRefused);
  EXPECT_FALSE(fs::exists(base / "opencode-ran"));

  TeamTaskSnapshot bare{.id = "task-3", .spec = {.prompt = "p"}};
  EXPECT_EQ(refusal(executor->launch(bare)), "작업 폴더가 없어 에이전트를 실행하지 않았습니다.");
  EXPECT_EQ(refusal(executor->launchTerminal(bare)), "작업 폴더가 없어 에이전트를 실행하지 않았습니다.");
}

TEST_F(AgentTeamLaunchTest, ElevenMiBOfOutputFailsWithTheLimitEvenOnSuccess) {
  fakeAgent("claude",
            "cat >/dev/null; head -c 11534336 /dev/zero | tr '\\0' ' '; echo '{\"type\":\"result\"}'; echo done >&2");
  auto process = run(executor->launch(preparedTask("task-1", CodingAgent::claude)));
  TeamHeadlessOutput output;
  const auto exitCode = run([&]() -> awaitable<int> {
    co_await process->writeStdin("p\n");
    process->closeStdin();
    while (auto piece = co_await process->readStdout()) output.addStdout(*piece);
    while (auto piece = co_await process->readStderr()) output.addStderr(*piece);
    co_return co_await process->exitCode();
  }());
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(output.error(CodingAgent::claude, exitCode), std::string(TeamHeadlessOutput::kOverLimitMessage));
  EXPECT_LE(output.result().size(), TeamHeadlessOutput::kResultLimit);
  EXPECT_EQ(output.visible().size(), AgentTeamExecutor::kOutputLimit);
  EXPECT_TRUE(output.visible().ends_with("{\"type\":\"result\"}\ndone\n"));
}

TEST_F(AgentTeamLaunchTest, KillingAHeadlessAgentEndsItsWholeProcessGroup) {
  fakeAgent("codex", "sleep 300 & echo $!; wait");
  auto process = run(executor->launch(preparedTask("task-1", CodingAgent::codex)));
  const auto child = static_cast<pid_t>(std::stoi(run(process->readStdout()).value_or("0")));
  const auto agent = static_cast<pid_t>(process->pid());

  EXPECT_TRUE(process->kill());
  EXPECT_LT(run(process->exitCode()), 0);
  EXPECT_TRUE(gone(agent));
  EXPECT_TRUE(gone(child));
}

TEST_F(AgentTeamLaunchTest, InteractiveAgentsStartInATerminalAndCodexIsProbedOnce) {
  const std::string terminalBody =
      "if [ \"$1\" = --help ]; then echo probe >> \"$(dirname \"$0\")/../probes.log\"; echo '  --no-daemon'; exit 0; fi\n"
      "echo \"$TERM $COLORTERM $CLICOLOR $CLICOLOR_FORCE $FORCE_COLOR $(stty size)\" > \"$(dirname \"$0\")/../$(basename "
      "\"$0\").env\"\n"
      "echo ready";
  fakeAgent("codex", terminalBody);
  fakeAgent("opencode", terminalBody);

  const auto argumentsOf = [&](const std::string& name) {
    const auto log = read(logOf(name));
    return log.substr(log.find('\n') + 1);
  };
  for (const auto* id : {"task-1", "task-2"}) {
    auto task = preparedTask(id, CodingAgent::codex, true);
    task.evidence = std::make_shared<const KnowledgeTrace>(
        KnowledgeTrace{.question = "fix the bug", .evidence = {{.rank = 1, .label = "Bugs", .sourceFile = "docs/bugs.md"}}});
    auto session = run(executor->launchTerminal(task));
    EXPECT_EQ(run(session->backend().exitCode()), 0);
    run(session->dispose());
    EXPECT_EQ(argumentsOf("codex"), "--no-daemon\n--dangerously-bypass-approvals-and-sandbox\n--\n" +
                                      KnowledgeContext::prepend(task.evidence, "fix the bug") + "\n");
  }
  EXPECT_EQ(read(base / "probes.log"), "probe\n");
  EXPECT_EQ(read(base / "codex.env"), "xterm-256color truecolor 1 1 3 40 120\n");

  auto session = run(executor->launchTerminal(preparedTask("task-3", CodingAgent::opencode, true)));
  EXPECT_EQ(run(session->backend().exitCode()), 0);
  run(session->dispose());
  EXPECT_EQ(argumentsOf("opencode"), "--auto\n--agent\nbuild\n--prompt\nfix the bug\n");
  EXPECT_EQ(read(base / "probes.log"), "probe\n");
}

TEST_F(AgentTeamLaunchTest, NoDaemonProbeAnswersNoOnFailureOrTimeout) {
  struct Row {
    std::string help;
    std::chrono::milliseconds limit;
  };
  const Row rows[] = {
      {"echo '  --no-daemon'; exit 1", std::chrono::seconds(10)},
      {"echo 'usage: codex'; exit 0", std::chrono::seconds(10)},
      {"echo $$ > \"$(dirname \"$0\")/../probe.pid\"; exec sleep 300", std::chrono::milliseconds(300)},
  };
  int n = 0;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.help);
    makeExecutor(row.limit);
    fakeAgent("codex", "if [ \"$1\" = --help ]; then " + row.help + "; fi\necho ready");
    auto session = run(executor->launchTerminal(preparedTask("task-" + std::to_string(++n), CodingAgent::codex, true)));
    EXPECT_EQ(run(session->backend().exitCode()), 0);
    run(session->dispose());
    const auto log = read(logOf("codex"));
    EXPECT_EQ(log.substr(log.find('\n') + 1), "--dangerously-bypass-approvals-and-sandbox\n--\nfix the bug\n");
  }
  // The probe that ran out of time was killed.
  EXPECT_TRUE(gone(static_cast<pid_t>(std::stoi(read(base / "probe.pid")))));
}

}  // namespace agent_team_launch_test
}  // namespace tarvik
