#include "app/agent_team/agent_team_executor.hpp"
#include "app/agent_team/team_headless_output.hpp"

#include "app/toolchain/launched_process.hpp"
#include "app/toolchain/process_launcher.hpp"
#include "app/toolchain/pty_handle.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/text/utf8.hpp"

#include <boost/asio/experimental/awaitable_operators.hpp>

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace tarvik {
namespace agent_team_executor_test {

/// Answers every git command; a worktree command takes a while, and the most of them in
/// flight at once is kept.
class WorktreeOverlapLauncher final : public ProcessLauncher {
 public:
  explicit WorktreeOverlapLauncher(platform::Clock& clock) : clock_(clock) {}
  awaitable<ProcessRunResult> run(ProcessLaunchRequest request) override {
    const bool worktree = std::find(request.arguments.begin(), request.arguments.end(), "worktree") !=
                          request.arguments.end();
    if (!worktree) co_return ProcessRunResult{};
    ++inFlight;
    most = std::max(most, inFlight);
    co_await clock_.sleepFor(std::chrono::milliseconds(20));
    --inFlight;
    ++worktreeCommands;
    co_return ProcessRunResult{};
  }
  awaitable<std::unique_ptr<LaunchedProcess>> start(ProcessLaunchRequest) override {
    throw std::logic_error("not used");
  }
  awaitable<std::unique_ptr<PtyHandle>> startPty(PtyLaunchRequest) override { throw std::logic_error("not used"); }

  int inFlight = 0;
  int most = 0;
  int worktreeCommands = 0;

 private:
  platform::Clock& clock_;
};

TEST(AgentTeamExecutor, WorktreeCommandsOfOneRepositoryRunOneAtATime) {
  // Git fails a worktree command that reads the administrative folders while another one
  // makes its own, so tasks that start together take turns.
  using namespace boost::asio::experimental::awaitable_operators;
  platform::EventLoop loop;
  platform::SystemClock clock(loop.context());
  auto launcher = std::make_shared<WorktreeOverlapLauncher>(clock);
  const auto folder = std::filesystem::temp_directory_path() / ("tarvik-executor-lane-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  AgentTeamExecutor executor({.processLauncher = launcher, .clock = &clock, .worktreesDirectory = folder / "worktrees"});
  const TeamRunSnapshot run{.id = "1700000000000000-1", .repositoryPath = (folder / "repository").string(),
                            .baseSha = "0123456789abcdef0123456789abcdef01234567"};
  auto prepare = [&](const char* id) { return executor.prepare(run, TeamTaskSnapshot{.id = id}); };
  loop.runUntilComplete(prepare("task-1") && prepare("task-2") && prepare("task-3"));
  EXPECT_EQ(launcher->worktreeCommands, 3);
  EXPECT_EQ(launcher->most, 1);
  std::filesystem::remove_all(folder);
}

TEST(AgentTeamExecutor, ResultErrorTable) {
  const std::optional<std::string> ok;
  const std::string unreadable = "에이전트 JSON 결과를 확인할 수 없습니다.";
  const std::string denied = "에이전트 오류 또는 권한 거부가 발생했습니다. 출력을 확인하세요.";
  const std::string noResult = "에이전트 최종 결과를 확인할 수 없습니다.";
  const std::string reported = "에이전트가 오류를 보고했습니다. 출력을 확인하세요.";
  const std::string noCompletion = "에이전트 완료 이벤트가 없습니다.";
  struct Row {
    CodingAgent provider;
    std::string output;
    int exitCode;
    std::optional<std::string> want;
  };
  using A = CodingAgent;
  const Row rows[] = {
      {A::claude, R"({"type":"result"})", 2, "에이전트 종료 코드: 2"},
      {A::codex, R"({"type":"turn.completed"})", -9, "에이전트 종료 코드: -9"},
      {A::claude, "", 0, unreadable},
      {A::claude, "[1]", 0, unreadable},
      {A::claude, "{\"type\":\"result\"}\n{}", 0, unreadable},
      {A::claude, R"({"type":"result","permission_denials":[]})", 0, ok},
      {A::claude, " {\"type\":\"result\",\"is_error\":false}\n", 0, ok},
      {A::claude, R"({"type":"result","is_error":true})", 0, denied},
      {A::claude, R"({"type":"result","permission_denials":[{"tool":"Bash"}]})", 0, denied},
      {A::claude, R"({"type":"assistant"})", 0, noResult},
      {A::codex, "{\"type\":\"turn.completed\"}\nnot json\n{\"type\":\"error\"}", 0, reported},
      {A::codex, "{\"type\":\"turn.started\"}\r\n{\"type\":\"item.completed\"}", 0, noCompletion},
      {A::codex, "progress\r{\"type\":\"turn.completed\"}\rtrailing [1]\n", 0, ok},
      {A::codex, "{\"type\":\"turn.failed\"}\n{\"type\":\"turn.completed\"}", 0, reported},
      {A::codex, "", 0, noCompletion},
      {A::opencode, R"({"type":"step_finish","part":{"reason":"stop"}})", 0, ok},
      {A::opencode, R"({"type":"step_finish","part":{"reason":"tool-calls"}})", 0, noCompletion},
      {A::opencode, "{\"type\":\"step_finish\",\"part\":{\"reason\":\"stop\"}}\n{\"type\":\"step_start\"}", 0,
       noCompletion},
      {A::opencode, "{\"type\":\"step_finish\",\"part\":{\"reason\":\"stop\"}}\n{\"type\":\"step_finish\",\"part\":1}", 0,
       noCompletion},
      {A::opencode, "{\"type\":\"step_finish\",\"part\":{\"reason\":\"stop\"}}\n{\"type\":\"error\"}", 0, reported},
      // codex's completion event means nothing to opencode.
      {A::opencode, R"({"type":"turn.completed"})", 0, noCompletion},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(AgentTeamExecutor::resultError(row.provider, row.output, row.exitCode), row.want)
        << codingAgentName(row.provider) << ": " << row.output;
  }
}

TEST(AgentTeamExecutor, BoundedCleansAndKeepsTheNewestCharacters) {
  EXPECT_EQ(AgentTeamExecutor::bounded("\x1B[1;31mred\x1B[0m\a\tok\r\n\x1B[?25l\x1B" "c\x7F"), "red\tok\r\nc\x7F");
  EXPECT_EQ(AgentTeamExecutor::bounded("a\xFF" "b"), "a\xEF\xBF\xBD" "b");

  std::string long70k(70000, 'x');
  long70k.replace(0, 6000, std::string(6000, 'y'));
  EXPECT_EQ(AgentTeamExecutor::bounded(long70k), std::string(64000, 'x'));

  // A cut that falls inside a surrogate pair drops that character whole.
  std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  std::string text = emoji + std::string(63999, 'z');
  const auto kept = AgentTeamExecutor::bounded(text);
  EXPECT_EQ(kept, std::string(63999, 'z'));
  EXPECT_TRUE(platform::isValidUtf8(kept));
  EXPECT_EQ(AgentTeamExecutor::bounded(emoji + std::string(63998, 'z')), emoji + std::string(63998, 'z'));
}

TEST(TeamHeadlessOutput, StandardOutputOverTenMiBFailsWhateverItSays) {
  const std::string result = R"({"type":"result"})";
  const std::string overLimit(TeamHeadlessOutput::kOverLimitMessage);
  struct Row {
    std::size_t stdoutBytes;
    std::size_t stderrBytes;
    std::optional<std::string> want;
  };
  constexpr auto limit = TeamHeadlessOutput::kResultLimit;
  const Row rows[] = {
      {limit, 0, std::nullopt},
      {limit + 1, 0, overLimit},
      // Standard error is shown but never counted or judged.
      {result.size() + 1, limit + 1, std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.stdoutBytes) + "/" + std::to_string(row.stderrBytes));
    TeamHeadlessOutput output;
    // Leading white space keeps claude's one JSON object readable at any size.
    output.addStdout(std::string(row.stdoutBytes - result.size() - 1, ' '));
    output.addStderr(std::string(row.stderrBytes, 'e'));
    output.addStdout(result + "\n");
    EXPECT_EQ(output.error(CodingAgent::claude, 0), row.want);
    EXPECT_EQ(output.overLimit(), row.want.has_value());
    EXPECT_EQ(output.visible().size(), AgentTeamExecutor::kOutputLimit);
    EXPECT_TRUE(output.visible().ends_with(result + "\n"));
  }
  // Once over, nothing more is kept as the result, and a failing exit code is not what counts.
  TeamHeadlessOutput output;
  output.addStdout("{}");
  output.addStdout(std::string(limit, ' '));
  output.addStdout(result);
  EXPECT_EQ(output.result(), "{}");
  EXPECT_EQ(output.error(CodingAgent::codex, 1), overLimit);
}

}  // namespace agent_team_executor_test
}  // namespace tarvik

namespace tarvik {
namespace agent_team_executor_test {

// Standard output that cannot be one JSON object keeps only the lines that can: the
// verdict of every agent stays that of the whole text, however the pieces fall.
TEST(TeamHeadlessOutput, TheVerdictIsThatOfTheWholeStandardOutput) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::vector<std::string> outputs{
      "",
      " \n\t\r\n",
      R"({"type":"result"})",
      " \n {\"type\":\"result\",\"is_error\":true}\n",
      bom + R"({"type":"result"})",
      "progress 10%\n{\"type\":\"result\"}\n",
      "\n\nplain text, then events\n{\"type\":\"turn.completed\"}\r\n",
      "log\r{\"type\":\"step_finish\",\"part\":{\"reason\":\"stop\"}}\rnot {\"type\":\"error\"}\n",
      "log\n  \t{\"type\":\"turn.completed\"}\nmore {\n{\"type\":\"step_start\"}",
      "log\n" + bom + "{\"type\":\"turn.completed\"}\n  " + bom + "{\"type\":\"error\"}\n",
      "log\n{\"type\":\"turn.completed\"}\n{\"type\":\"turn.failed\"}\nx\xEF\xBF\xBD{\n",
      "[1]\n{\"type\":\"step_finish\",\"part\":{\"reason\":\"stop\"}}",
  };
  for (const auto& whole : outputs) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{5}, whole.size() + 1}) {
      TeamHeadlessOutput output;
      for (std::size_t at = 0; at < whole.size(); at += size) output.addStdout(whole.substr(at, size));
      for (const auto provider : {CodingAgent::claude, CodingAgent::codex, CodingAgent::opencode}) {
        for (const int exitCode : {0, 1}) {
          EXPECT_EQ(output.error(provider, exitCode), AgentTeamExecutor::resultError(provider, whole, exitCode))
              << codingAgentName(provider) << " in pieces of " << size << ": " << whole;
        }
      }
    }
  }
  // Text keeps none of itself.
  TeamHeadlessOutput output;
  const std::string line(63, 'a');
  for (int i = 0; i < 16 * 1024; ++i) output.addStdout(line + "\n");
  output.addStdout("{\"type\":\"turn.completed\"}\n");
  EXPECT_EQ(output.result(), "{\"type\":\"turn.completed\"}\n");
  EXPECT_EQ(output.error(CodingAgent::codex, 0), std::nullopt);
}

TEST(TeamHeadlessOutput, TheVisibleOutputIsTheBoundedTextOfEverythingShown) {
  // Pieces chosen to cross the cut in every way: plain text, escape sequences whole and
  // split between pieces, dropped controls, Hangul and characters outside the BMP.
  const std::string emoji = "\xF0\x9F\x98\x80";
  const std::vector<std::string> pieces{
      std::string(30000, 'a'), "\x1B[31mred\x1B[0m", "\x1B[3", "1mafter", std::string(9999, 'b') + emoji,
      "\x07\x08tab\tline\n", "한글" + std::string(20000, 'c'), emoji + emoji + emoji, std::string(13997, 'd'),
      emoji, "z",
      // Controls deep inside otherwise plain text, dropped or kept.
      std::string(17, 'e') + "\x01" + std::string(6, 'f'), "abcdefg\rhijklmn\tq", std::string(23, 'g') + "\x1F",
      // Long plain runs after a Hangul piece: the cut passes the last piece that needed
      // cleaning, and the kept text moves to the front of its buffer meanwhile.
      std::string(70000, 'h'), "한", std::string(40000, 'i'), std::string(40000, 'j'), std::string(30000, 'k'),
      std::string(50000, 'l'), "m"};
  TeamHeadlessOutput output;
  std::string visible;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    output.addStderr(pieces[i]);
    visible = AgentTeamExecutor::bounded(visible + pieces[i]);
    ASSERT_EQ(output.visible(), visible) << "after piece " << i;
  }
  // Long enough to have been cut, and never beyond the limit.
  EXPECT_LE(platform::utf16Length(output.visible()), AgentTeamExecutor::kOutputLimit);
  EXPECT_GT(platform::utf16Length(output.visible()), AgentTeamExecutor::kOutputLimit - 2);

  // Tiny pieces, gathered as they come, cut the same way: a cut falls inside a gathered
  // block and through the characters outside the BMP in it.
  TeamHeadlessOutput tiny;
  std::string all;
  const std::vector<std::string> small{"a", emoji, "한", "bc", "\x1B[1m", emoji + "d", "\n"};
  for (int i = 0; i < 60000; ++i) {
    const auto& piece = small[i % small.size()];
    tiny.addStdout(piece);
    all += piece;
    if (i % 4999 == 0 || i + 1 == 60000) {
      ASSERT_EQ(tiny.visible(), AgentTeamExecutor::bounded(all)) << "after tiny piece " << i;
    }
  }
}

}  // namespace agent_team_executor_test
}  // namespace tarvik
