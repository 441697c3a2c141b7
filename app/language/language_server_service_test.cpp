#include "app/language/language_server_service.hpp"

#include "app/contracts/testing/contract_fakes.hpp"
#include "app/editor/tarvik_diagnostics_sink.hpp"
#include "app/language/testing/language_test_support.hpp"
#include "app/language/testing/memory_lsp_transport.hpp"
#include "platform/async/event_loop.hpp"

#include <gtest/gtest.h>

#include <system_error>

#include <signal.h>

namespace tarvik {
namespace {

using testing::eventually;
using testing::launch;

Json publishOnOpen() {
  return Json{{"send",
                  {{{"jsonrpc", "2.0"},
                    {"method", "textDocument/publishDiagnostics"},
                    {"params",
                     {{"uri", "file:///w/lib/main.dart"},
                      {"diagnostics",
                       {{{"range", {{"start", {{"line", 0}, {"character", 0}}}, {"end", {{"line", 0}, {"character", 1}}}}},
                         {"severity", 1},
                         {"message", "Expected ';'"}}}}}}}}}};
}

Json with(Json rule, const Json& more) {
  rule.update(more);
  return rule;
}

Json initializeResult() {
  return Json{{"result", {{"capabilities", {{"codeActionProvider", true}}}}}};
}

class LanguageServerServiceTest : public ::testing::Test {
 protected:
  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  testing::ScratchDir scratch;
  TarvikDiagnosticsSink diagnostics;
  tarvik::testing::RecordingSemanticTokenSink tokens;
  tarvik::testing::FakeTextDocumentSource documents;
  std::vector<LanguageServerStatus> statuses{diagnostics.status()};
  platform::Subscription statusListener = diagnostics.addListener([this] {
    if (statuses.empty() || statuses.back() != diagnostics.status()) statuses.push_back(diagnostics.status());
  });

  /// A launcher of the fake server following `methods`.
  std::unique_ptr<testing::FakeServerLauncher> scripted(Json methods, Json extra = Json::object()) {
    Json script{{"log", scratch.file("server.log")}, {"methods", std::move(methods)}};
    for (auto& [k, v] : extra.items()) script[k] = v;
    const auto path = scratch.write("script-" + std::to_string(++scripts_) + ".json", script.dump());
    return std::make_unique<testing::FakeServerLauncher>(loop.executor(), std::vector<std::string>{path});
  }

  std::unique_ptr<LanguageServerService> serviceWith(ProcessLauncher& launcher) {
    return std::make_unique<LanguageServerService>(loop.executor(), clock, launcher, documents, tokens, diagnostics,
                                                   scratch.path().string());
  }

  bool waitFor(std::function<bool()> done) { return loop.runUntilComplete(eventually(clock, std::move(done))); }

  std::unique_ptr<testing::FakeServerLauncher> launcher;
  std::unique_ptr<LanguageServerService> service;

  /// Every server ends before the loop does, so no exit watch is left waiting.
  void TearDown() override {
    if (service) loop.runUntilComplete(service->stop());
    if (launcher) {
      waitFor([&] {
        for (int pid : launcher->pids) {
          if (testing::processAlive(pid)) return false;
        }
        return true;
      });
    }
    loop.runUntilComplete(clock.sleepFor(std::chrono::milliseconds(20)));
  }

 private:
  int scripts_ = 0;
};

TEST_F(LanguageServerServiceTest, WithoutDartTheStatusSaysAbsentAndRestartTriesAgain) {
  // This machine has no Dart SDK: the real launcher cannot find "dart".
  ToolchainProcessLauncher realLauncher(loop.executor(), {});
  service = serviceWith(realLauncher);
  loop.runUntilComplete(service->start());
  ASSERT_EQ(statuses.size(), 2u);
  EXPECT_EQ(statuses[0], LanguageServerStatus(LanguageServerStarting{}));
  const auto* absent = std::get_if<LanguageServerAbsent>(&statuses[1]);
  ASSERT_NE(absent, nullptr);
  EXPECT_NE(absent->message.find("`dart` 명령을 PATH 에서 찾지 못했어요."), std::string::npos) << absent->message;

  loop.runUntilComplete(service->restart());
  EXPECT_EQ(statuses.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<LanguageServerAbsent>(diagnostics.status()));
  const auto result = loop.runUntilComplete(service->requestQuickFixes("file:///w/a.dart", Diagnostic{}));
  EXPECT_EQ(result.message, "언어 서버가 실행 중이 아니에요.");
}

TEST_F(LanguageServerServiceTest, RunsTheServerAndStopEndsIt) {
  documents.open["file:///w/lib/main.dart"] = {"file:///w/lib/main.dart", 1, "void main() {}", "dart"};
  launcher = scripted({{"initialize", initializeResult()}, {"textDocument/didOpen", publishOnOpen()}});
  service = serviceWith(*launcher);
  loop.runUntilComplete(service->start());
  EXPECT_EQ(statuses, (std::vector<LanguageServerStatus>{LanguageServerStarting{}, LanguageServerRunning{}}));
  ASSERT_EQ(launcher->requests.size(), 1u);
  const auto& request = launcher->requests[0];
  EXPECT_EQ(request.executable, "dart");
  EXPECT_EQ(request.arguments, (std::vector<std::string>{"language-server", "--client-id=tarv"}));
  EXPECT_EQ(request.workingDirectory, scratch.path().string());
  EXPECT_EQ(request.profile, SandboxProfile::humanTerminal);
  EXPECT_FALSE(request.terminal);
  EXPECT_TRUE(request.environment.empty());

  EXPECT_TRUE(waitFor([&] { return !diagnostics.files().empty(); }));
  EXPECT_EQ(diagnostics.diagnosticsOf("file:///w/lib/main.dart")->at(0).message, "Expected ';'");
  const auto log = testing::readServerLog(scratch.file("server.log"));
  EXPECT_EQ(log.at(0)["params"]["rootUri"], "file://" + scratch.path().string());

  // A second start while running does nothing.
  loop.runUntilComplete(service->start());
  EXPECT_EQ(launcher->requests.size(), 1u);

  const int pid = launcher->pids.at(0);
  loop.runUntilComplete(service->stop());
  EXPECT_TRUE(waitFor([&] { return !testing::processAlive(pid); }));
  // The stopped server's problems go, the status says it is gone, and its killed process's
  // exit is not reported on top.
  EXPECT_TRUE(diagnostics.files().empty());
  loop.runUntilComplete(clock.sleepFor(std::chrono::milliseconds(50)));
  EXPECT_EQ(statuses, (std::vector<LanguageServerStatus>{LanguageServerStarting{}, LanguageServerRunning{},
                                                         LanguageServerAbsent{"언어 서버를 멈췄어요. «언어 서버 다시 시작»으로 다시 켤 수 있어요."}}));
  const auto result = loop.runUntilComplete(service->requestQuickFixes("file:///w/lib/main.dart", Diagnostic{}));
  EXPECT_EQ(result.message, "언어 서버가 실행 중이 아니에요.");
  loop.runUntilComplete(service->start());
  EXPECT_EQ(launcher->requests.size(), 1u);
}

TEST_F(LanguageServerServiceTest, AServerThatEndsTakesItsProblemsAndTokensWithIt) {
  // Once its problems and tokens arrived, the server exits by itself when the document
  // changes, or is killed.
  struct Case {
    const char* name;
    bool killed;
    LanguageServerStatus expected;
  };
  for (const auto& c : {Case{"exits", false, LanguageServerExited{3}}, Case{"killed", true, LanguageServerExited{-9}}}) {
    SCOPED_TRACE(c.name);
    service.reset();
    documents.open.clear();
    documents.open["file:///w/lib/main.dart"] = {"file:///w/lib/main.dart", 1, "void main() {}", "dart"};
    launcher = scripted(
        {{"initialize",
          {{"result",
            {{"capabilities",
              {{"codeActionProvider", true},
               {"semanticTokensProvider", {{"legend", {{"tokenTypes", {"function"}}, {"tokenModifiers", Json::array()}}}}}}}}}}},
         {"textDocument/didOpen", publishOnOpen()},
         {"textDocument/semanticTokens/full", {{"result", {{"data", {0, 5, 4, 0, 0}}}}}},
         {"textDocument/didChange", {{"exit", 3}}}});
    service = serviceWith(*launcher);
    loop.runUntilComplete(service->start());
    ASSERT_TRUE(waitFor([&] { return !diagnostics.files().empty() && !tokens.documents.empty(); }));

    if (c.killed) {
      ::kill(launcher->pids.at(0), SIGKILL);
    } else {
      documents.change({"file:///w/lib/main.dart", 2, "void main() { }", "dart"});
    }
    EXPECT_TRUE(waitFor([&] { return std::holds_alternative<LanguageServerExited>(diagnostics.status()); }));
    EXPECT_EQ(diagnostics.status(), c.expected);
    EXPECT_TRUE(waitFor([&] { return diagnostics.files().empty() && tokens.documents.empty(); }));
    const auto result = loop.runUntilComplete(service->requestQuickFixes("file:///w/lib/main.dart", Diagnostic{}));
    EXPECT_EQ(result.message, "언어 서버가 실행 중이 아니에요.");

    // The user restarts it, and the new server's problems come back.
    loop.runUntilComplete(service->restart());
    EXPECT_EQ(launcher->requests.size(), 2u);
    EXPECT_TRUE(waitFor([&] { return !diagnostics.files().empty(); }));
    loop.runUntilComplete(service->stop());
    TearDown();
  }
}

TEST_F(LanguageServerServiceTest, AQuickFixAskedOfAServerThatDiesFails) {
  // Killed from outside while it works on the request, or dying on the request itself.
  for (const bool killed : {true, false}) {
    SCOPED_TRACE(killed ? "killed" : "dies on the request");
    service.reset();
    documents.open.clear();
    documents.open["file:///w/lib/main.dart"] = {"file:///w/lib/main.dart", 1, "void main() {}", "dart"};
    launcher = scripted({{"initialize", initializeResult()},
                         {"textDocument/didOpen", publishOnOpen()},
                         {"textDocument/codeAction", killed ? Json{{"noReply", true}} : Json{{"exit", 137}}}});
    service = serviceWith(*launcher);
    loop.runUntilComplete(service->start());
    ASSERT_TRUE(waitFor([&] { return !diagnostics.files().empty(); }));
    const auto diagnostic = diagnostics.diagnosticsOf("file:///w/lib/main.dart")->at(0);
    auto result = launch(loop, service->requestQuickFixes("file:///w/lib/main.dart", diagnostic));
    if (killed) {
      ASSERT_TRUE(waitFor([&] {
        const auto log = testing::readServerLog(scratch.file("server.log"));
        return std::any_of(log.begin(), log.end(),
                           [](const Json& m) { return m.value("method", "") == "textDocument/codeAction"; });
      }));
      EXPECT_FALSE(result->done);
      ::kill(launcher->pids.at(0), SIGKILL);
    }
    ASSERT_TRUE(waitFor([&] { return result->done; }));
    ASSERT_FALSE(result->error);
    EXPECT_EQ(result->value->status, LspQuickFixStatus::failure);
    EXPECT_TRUE(result->value->fixes.empty());
    loop.runUntilComplete(service->stop());
    TearDown();
  }
}

TEST_F(LanguageServerServiceTest, AFailedHandshakeKillsTheServerAndReportsExitedMinusOne) {
  launcher = scripted({{"initialize", {{"result", 3}}}});
  service = serviceWith(*launcher);
  loop.runUntilComplete(service->start());
  EXPECT_EQ(statuses, (std::vector<LanguageServerStatus>{LanguageServerStarting{}, LanguageServerExited{-1}}));
  EXPECT_TRUE(waitFor([&] { return !testing::processAlive(launcher->pids.at(0)); }));
}

TEST_F(LanguageServerServiceTest, StopOrRestartWhileTheLaunchIsPending) {
  launcher = scripted({{"initialize", initializeResult()}});
  service = serviceWith(*launcher);

  launcher->hold();
  auto first = launch(loop, service->start());
  loop.poll();
  auto stopped = launch(loop, service->stop());
  loop.poll();
  launcher->release();
  EXPECT_TRUE(waitFor([&] { return first->done && stopped->done && launcher->pids.size() == 1; }));
  EXPECT_TRUE(waitFor([&] { return !testing::processAlive(launcher->pids[0]); }));
  const LanguageServerStatus stoppedStatus = LanguageServerAbsent{"언어 서버를 멈췄어요. «언어 서버 다시 시작»으로 다시 켤 수 있어요."};
  EXPECT_EQ(statuses, (std::vector<LanguageServerStatus>{LanguageServerStarting{}, stoppedStatus}));

  launcher->hold();
  auto restarted = launch(loop, service->restart());
  loop.poll();
  auto again = launch(loop, service->restart());
  loop.poll();
  launcher->release();
  EXPECT_TRUE(waitFor([&] { return restarted->done && again->done; }));
  ASSERT_EQ(launcher->pids.size(), 3u);
  EXPECT_TRUE(waitFor([&] { return !testing::processAlive(launcher->pids[1]); }));
  EXPECT_TRUE(testing::processAlive(launcher->pids[2]));
  EXPECT_EQ(statuses, (std::vector<LanguageServerStatus>{LanguageServerStarting{}, stoppedStatus,
                                                         LanguageServerStarting{}, LanguageServerRunning{}}));
}

TEST_F(LanguageServerServiceTest, ServerRequestsAreAnsweredAndStandardErrorIsDrained) {
  // Before answering "initialize" the server floods its standard error far past a pipe's
  // buffer and then asks us something with the id of our own pending request; it answers
  // only once we answered.
  launcher = scripted({{"initialize", with(initializeResult(), Json{{"stderrBytes", 4 * 1024 * 1024},
                                                               {"ask", {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "client/unknown"}}}})}});
  service = serviceWith(*launcher);
  auto started = launch(loop, service->start());
  ASSERT_TRUE(waitFor([&] { return started->done; }));
  EXPECT_EQ(diagnostics.status(), LanguageServerStatus(LanguageServerRunning{}));
  const auto log = testing::readServerLog(scratch.file("server.log"));
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[1]["error"]["code"], -32601);
}

TEST_F(LanguageServerServiceTest, ABrokenFrameEndsTheServer) {
  launcher = scripted({{"initialize", initializeResult()},
                            {"initialized", {{"raw", "Content-Length: 99999999999\r\n\r\n"}}}});
  service = serviceWith(*launcher);
  loop.runUntilComplete(service->start());
  EXPECT_TRUE(waitFor([&] { return std::holds_alternative<LanguageServerExited>(diagnostics.status()); }));
  EXPECT_TRUE(waitFor([&] { return !testing::processAlive(launcher->pids.at(0)); }));
}

TEST_F(LanguageServerServiceTest, ALaunchFailureBecomesAKoreanAbsentMessageNotTheLaunchersText) {
  const struct {
    const char* name;
    std::exception_ptr failure;
    const char* says;
  } cases[] = {
      {"not on the PATH",
       std::make_exception_ptr(std::system_error(ENOENT, std::system_category(),
                                                 "cannot start \"dart\": not found on the child's PATH")),
       "`dart` 명령을 PATH 에서 찾지 못했어요."},
      {"anything else", std::make_exception_ptr(std::runtime_error("exec format error")), "시작하지 못했어요."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    launcher = scripted({});
    launcher->failure = c.failure;
    service = serviceWith(*launcher);
    loop.runUntilComplete(service->start());
    const auto status = diagnostics.status();
    const auto* absent = std::get_if<LanguageServerAbsent>(&status);
    ASSERT_NE(absent, nullptr);
    EXPECT_NE(absent->message.find(c.says), std::string::npos) << absent->message;
    EXPECT_EQ(absent->message.find("cannot start"), std::string::npos) << absent->message;
    EXPECT_EQ(absent->message.find("exec format"), std::string::npos) << absent->message;
  }
}

}  // namespace
}  // namespace tarvik
