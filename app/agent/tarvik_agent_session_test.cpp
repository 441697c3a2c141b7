#include "app/agent/tarvik_agent_session.hpp"

#include "app/agent/agent_test_support.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/async/fake_clock.hpp"
#include "platform/base/errors.hpp"

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Json = nlohmann::ordered_json;
using testing::call;
using testing::reply;
using namespace std::chrono_literals;

/// What the host saw, in order, as short texts; requests are kept to settle them later.
struct Host {
  std::vector<std::string> seen;
  std::vector<std::shared_ptr<FileReadRequested>> reads;
  std::vector<std::shared_ptr<FileEditRequested>> edits;
  std::vector<std::shared_ptr<CommandRequested>> commands;
  std::vector<std::shared_ptr<PermissionRequested>> permissions;
  /// Settle each request at once with this (when set).
  std::function<void(const AgentEvent&)> answer;

  void operator()(const AgentEvent& event) {
    std::visit(
        [&](const auto& e) {
          using E = std::decay_t<decltype(e)>;
          if constexpr (std::is_same_v<E, MessageDelta>) {
            seen.push_back("delta " + e.messageId + ": " + e.text);
          } else if constexpr (std::is_same_v<E, TurnEnded>) {
            seen.push_back("ended");
          } else if constexpr (std::is_same_v<E, TransportClosed>) {
            seen.push_back("closed");
          } else if constexpr (std::is_same_v<E, std::shared_ptr<FileReadRequested>>) {
            seen.push_back("read " + e->requestId() + " " + e->path());
            reads.push_back(e);
          } else if constexpr (std::is_same_v<E, std::shared_ptr<FileEditRequested>>) {
            seen.push_back("edit " + e->requestId() + " " + toString(e->operation()));
            edits.push_back(e);
          } else if constexpr (std::is_same_v<E, std::shared_ptr<CommandRequested>>) {
            seen.push_back("command " + e->requestId());
            commands.push_back(e);
          } else {
            seen.push_back("permission " + e->requestId());
            permissions.push_back(e);
          }
        },
        event);
    if (answer) answer(event);
  }
};

/// How a spawned `send` ended.
struct SendOutcome {
  bool done = false;
  std::exception_ptr error;
};

class SessionTest : public ::testing::Test {
 protected:
  SessionTest() {
    subscription = session.events().listen([this](const AgentEvent& e) { host(e); });
  }
  ~SessionTest() override { loop.runUntilComplete(session.dispose()); }

  std::shared_ptr<SendOutcome> start(std::string text) {
    auto outcome = std::make_shared<SendOutcome>();
    auto run = [](TarvikAgentSession& s, std::string t, std::shared_ptr<SendOutcome> out) -> awaitable<void> {
      UserTurn turn{std::move(t)};
      try {
        co_await s.send(std::move(turn));
      } catch (...) {
        out->error = std::current_exception();
      }
      out->done = true;
    };
    loop.spawn(run(session, std::move(text), outcome));
    clock.flush();
    return outcome;
  }
  /// Runs a turn to its end and gives its failure kind, if any.
  std::optional<IdeAiFailureKind> send(std::string text) {
    auto outcome = start(std::move(text));
    EXPECT_TRUE(outcome->done);
    if (!outcome->error) return std::nullopt;
    try {
      std::rethrow_exception(outcome->error);
    } catch (const IdeAiFailure& e) {
      return e.kind();
    }
  }
  /// The tool messages of the history, as "id text" or "id! text" for errors.
  std::vector<std::string> toolMessages() const {
    std::vector<std::string> out;
    for (const auto& m : session.history()) {
      if (m.role() == LlmRole::tool) out.push_back(*m.toolCallId() + (m.isError() ? "! " : " ") + m.text());
    }
    return out;
  }

  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  testing::ScriptedIdeAiTransport transport;
  IdeAiClient client{transport};
  TarvikAgentSession session{std::make_shared<ServerLlmProvider>(client), clock,
                             TarvikAgentRuntime::defaultRetryDelays()};
  Host host;
  platform::Subscription subscription;
};

TEST_F(SessionTest, TextOnlyAnswerEndsTheTurn) {
  transport.script.push_back(reply("안녕"));
  EXPECT_EQ(send("hi"), std::nullopt);
  EXPECT_EQ(host.seen, (std::vector<std::string>{"delta call-1: 안녕", "ended"}));
  EXPECT_FALSE(session.isBusy());
}

TEST_F(SessionTest, CallsAreRaisedInOrderAndAnsweredInCallOrder) {
  transport.script.push_back(reply("", {call("c1", "read_file", R"({"path":"a.txt"})"),
                                        call("c2", "write_file", R"({"path":"b.txt","content":""})")}));
  transport.script.push_back(reply("끝"));
  auto outcome = start("go");
  EXPECT_EQ(host.seen, (std::vector<std::string>{"read req-1 a.txt", "edit req-2 WriteFileOperation(b.txt, 0 bytes)"}));
  // Settled out of order; the model still sees them in call order.
  host.edits[0]->complete(FileEditApplied{{AppliedEdit{.snapshotId = "s", .path = "b.txt"}}});
  host.reads[0]->complete(FileReadResult{"AAA"});
  host.reads[0]->fail(AgentRequestError(AgentRequestErrorCode::refused, "late"));
  clock.flush();
  ASSERT_TRUE(outcome->done);
  EXPECT_EQ(host.seen.back(), "ended");
  EXPECT_EQ(host.seen[2], "delta call-2: 끝");
  EXPECT_EQ(toolMessages(), (std::vector<std::string>{"c1 AAA", R"(c2 {"status":"applied","files":["b.txt"]})"}));
  // The second request carried the whole conversation, the tool results grouped as one user message.
  const Json& second = transport.requests.at(1);
  ASSERT_EQ(second["messages"].size(), 3u);
  EXPECT_EQ(second["messages"][2]["parts"].size(), 2u);
}

TEST_F(SessionTest, UnknownToolsAndBadArgumentsAnswerTheModelWithoutARequest) {
  struct Case {
    const char* name;
    const char* input;
    const char* raised;  // the host's view, or nullptr
    const char* error;   // the model's error text, or nullptr
  };
  const std::vector<Case> cases{
      {"Read_file", R"({"path":"a"})", nullptr, "오류(unsupported): 알 수 없는 도구 `Read_file`"},
      {"read_file", R"({"path":"a"})", "read req-1 a", nullptr},
      {"read_file", R"({"path":""})", nullptr, "오류(unsupported): read_file 인자가 스키마를 어겼다"},
      {"write_file", R"({"path":"a"})", nullptr, "오류(unsupported): `write_file` 의 인자가 스키마를 어겼다"},
      {"write_file", R"({"path":"a","content":""})", "edit req-4 WriteFileOperation(a, 0 bytes)", nullptr},
      {"delete_file", R"({"path":7})", nullptr, "오류(unsupported): `delete_file` 의 인자가 스키마를 어겼다"},
      {"rename_file", R"({"from_path":"a","to_path":"b"})", "edit req-6 RenameFileOperation(a → b)", nullptr},
      {"run_command", R"({"argv":["","x"]})", nullptr, "오류(unsupported): run_command 인자가 스키마를 어겼다"},
      {"run_command", R"({"argv":["ls",1]})", nullptr, "오류(unsupported): run_command 인자가 스키마를 어겼다"},
      {"run_command", R"({"argv":["ls","-l"]})", "command req-9", nullptr},
      {"request_permission", R"({"kind":"other"})", "permission req-10", nullptr},
  };
  std::vector<Json> calls;
  for (std::size_t i = 0; i < cases.size(); ++i) calls.push_back(call("c" + std::to_string(i), cases[i].name, cases[i].input));
  transport.script.push_back(reply("", calls));
  transport.script.push_back(reply("done"));
  host.answer = [](const AgentEvent& event) {
    std::visit(
        [](const auto& e) {
          if constexpr (!std::is_same_v<std::decay_t<decltype(e)>, MessageDelta> &&
                        !std::is_same_v<std::decay_t<decltype(e)>, TurnEnded> &&
                        !std::is_same_v<std::decay_t<decltype(e)>, TransportClosed>) {
            e->fail(AgentRequestError(AgentRequestErrorCode::refused, "no"));
          }
        },
        event);
  };
  EXPECT_EQ(send("go"), std::nullopt);
  std::vector<std::string> raised;
  std::vector<std::string> wantTools;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (cases[i].raised) raised.push_back(cases[i].raised);
    wantTools.push_back("c" + std::to_string(i) + "! " + (cases[i].error ? cases[i].error : "오류(refused): no"));
  }
  raised.push_back("delta call-2: done");
  raised.push_back("ended");
  EXPECT_EQ(host.seen, raised);
  EXPECT_EQ(toolMessages(), wantTools);
  EXPECT_EQ(std::dynamic_pointer_cast<InProcessPermissionRequest>(host.permissions.at(0))->kind(),
            PendingApprovalKind::completion);
}

TEST_F(SessionTest, CutOffRepliesRunNothingAndTwoInARowFailTheTurn) {
  transport.script.push_back(reply("", {call("c1", "write_file", R"({"path":"a","con)")}, "max_tokens"));
  transport.script.push_back(reply("", {call("c2", "write_file", R"({"path":"a","content":"x"})")}));
  transport.script.push_back(reply("", {call("c3", "write_file", "{")}, "max_tokens"));
  transport.script.push_back(reply("", {call("c4", "write_file", "{")}, "max_tokens"));
  host.answer = [](const AgentEvent& event) {
    if (auto* edit = std::get_if<std::shared_ptr<FileEditRequested>>(&event)) (*edit)->complete(FileEditApplied{});
  };
  EXPECT_EQ(send("go"), IdeAiFailureKind::truncated);
  // Only the complete call in between reached the host: the streak was reset by it.
  EXPECT_EQ(host.seen, (std::vector<std::string>{"edit req-1 WriteFileOperation(a, 1 bytes)"}));
  ASSERT_EQ(toolMessages().size(), 4u);
  EXPECT_TRUE(toolMessages()[0].starts_with("c1! 오류: 응답이 출력 한도에서 끊겨"));
  EXPECT_FALSE(session.isBusy());

  host.seen.clear();
  transport.script.push_back(reply("길다", {}, "max_tokens"));
  EXPECT_EQ(send("again"), std::nullopt);
  EXPECT_EQ(host.seen, (std::vector<std::string>{"delta call-1: 길다\n\n답변이 길어 여기서 끊겼어요.", "ended"}));
  EXPECT_EQ(session.history().back().text(), "길다");
}

TEST_F(SessionTest, TheRoundLimitClosesTheTransport) {
  int n = 0;
  transport.fallback = [&] { return reply("", {call("c" + std::to_string(++n), "request_permission", "{}")}); };
  host.answer = [](const AgentEvent& event) {
    if (auto* p = std::get_if<std::shared_ptr<PermissionRequested>>(&event)) {
      (*p)->fail(AgentRequestError(AgentRequestErrorCode::unsupported, "x"));
    }
  };
  EXPECT_EQ(send("loop"), std::nullopt);
  EXPECT_EQ(transport.requests.size(), 32u);
  EXPECT_EQ(host.seen.back(), "closed");
  EXPECT_EQ(host.seen.size(), 33u);
}

TEST_F(SessionTest, RateLimitsAreWaitedOutTwoFiveAndTenSeconds) {
  for (int i = 0; i < 3; ++i) transport.script.push_back(testing::failure(IdeAiFailureKind::rateLimited));
  transport.script.push_back(reply("드디어"));
  auto outcome = start("hi");
  EXPECT_EQ(transport.requests.size(), 1u);
  for (auto [wait, requests] : {std::pair{1999ms, 1u}, {1ms, 2u}, {4999ms, 2u}, {1ms, 3u}, {9999ms, 3u}, {1ms, 4u}}) {
    clock.advance(wait);
    EXPECT_EQ(transport.requests.size(), requests);
  }
  EXPECT_TRUE(outcome->done);
  EXPECT_FALSE(outcome->error);

  for (int i = 0; i < 4; ++i) transport.script.push_back(testing::failure(IdeAiFailureKind::rateLimited));
  outcome = start("again");
  clock.advance(17s);
  ASSERT_TRUE(outcome->done);
  try {
    std::rethrow_exception(outcome->error);
  } catch (const IdeAiFailure& e) {
    EXPECT_EQ(e.kind(), IdeAiFailureKind::rateLimited);
  }
}

TEST_F(SessionTest, OtherFailuresAndBadCallIdsReachTheCaller) {
  transport.script.push_back(testing::failure(IdeAiFailureKind::tooLarge));
  EXPECT_EQ(send("a"), IdeAiFailureKind::tooLarge);
  transport.script.push_back(reply("", {call("c1", "read_file", R"({"path":"a"})"), call("c1", "read_file", "{}")}));
  EXPECT_EQ(send("b"), IdeAiFailureKind::failed);
  transport.script.push_back(reply("", {call("c 1", "read_file", R"({"path":"a"})")}));
  EXPECT_EQ(send("c"), IdeAiFailureKind::failed);
  EXPECT_TRUE(host.seen.empty());
  // Arguments that are no object end the session's transport, not the call.
  transport.script.push_back(reply("", {call("c1", "read_file", "[]")}));
  EXPECT_EQ(send("d"), std::nullopt);
  EXPECT_EQ(host.seen, (std::vector<std::string>{"closed"}));
}

TEST_F(SessionTest, CancelAbortsTheModelCallAndTheNextTurnSeesTheHistory) {
  transport.script.push_back({{}, std::nullopt, true});
  auto outcome = start("first");
  EXPECT_FALSE(outcome->done);
  EXPECT_THROW(loop.runUntilComplete(session.send(UserTurn{"x"})), platform::StateError);
  loop.runUntilComplete(session.cancel());
  clock.flush();
  EXPECT_TRUE(outcome->done);
  EXPECT_FALSE(outcome->error);
  EXPECT_TRUE(host.seen.empty());

  transport.script.push_back(reply("네"));
  EXPECT_EQ(send("second"), std::nullopt);
  const Json& last = transport.requests.back();
  ASSERT_EQ(last["messages"].size(), 1u);
  EXPECT_EQ(last["messages"][0]["parts"].size(), 2u);  // "first" and "second" on one side
}

TEST_F(SessionTest, CancelRefusesPendingRequestsAndKeepsTheirOutcomes) {
  transport.script.push_back(reply("", {call("c1", "read_file", R"({"path":"a"})")}));
  auto outcome = start("go");
  ASSERT_EQ(host.reads.size(), 1u);
  loop.runUntilComplete(session.cancel());
  clock.flush();
  EXPECT_TRUE(outcome->done);
  EXPECT_TRUE(host.reads[0]->isSettled());
  EXPECT_EQ(toolMessages(), (std::vector<std::string>{"c1! 오류(refused): 세션이 취소됐다 (userStopped)"}));
  EXPECT_EQ(transport.requests.size(), 1u);
}

TEST_F(SessionTest, DisposeFailsPendingRequestsAndClosesOnce) {
  transport.script.push_back(reply("", {call("c1", "read_file", R"({"path":"a"})"), call("c2", "delete_file", R"({"path":"b"})")}));
  auto outcome = start("go");
  ASSERT_EQ(host.seen.size(), 2u);
  loop.runUntilComplete(session.dispose());
  clock.flush();
  EXPECT_TRUE(outcome->done);
  EXPECT_FALSE(outcome->error);
  EXPECT_TRUE(host.reads[0]->isSettled());
  EXPECT_TRUE(host.edits[0]->isSettled());
  loop.runUntilComplete(session.dispose());
  EXPECT_EQ(std::count(host.seen.begin(), host.seen.end(), "closed"), 1);
  EXPECT_TRUE(toolMessages().empty());
  try {
    loop.runUntilComplete(session.send(UserTurn{"x"}));
    ADD_FAILURE();
  } catch (const platform::StateError& e) {
    EXPECT_EQ(e.code(), "종료된 세션에 턴을 보낼 수 없다");
  }
}

TEST(TarvikAgentRuntime, OpensSessionsOnlyForItsProviders) {
  platform::EventLoop loop;
  platform::FakeClock clock{loop.context()};
  testing::ScriptedIdeAiTransport transport;
  IdeAiClient client{transport};
  TarvikAgentRuntime runtime(LlmProviderRegistry({std::make_shared<ServerLlmProvider>(client)}), clock);
  EXPECT_EQ(loop.runUntilComplete(runtime.describeProviders()).at(0).label, "Tarvik AI");
  auto session = loop.runUntilComplete(runtime.startSession(SessionRequest{"tarvik"}));
  EXPECT_NE(session, nullptr);
  loop.runUntilComplete(session->dispose());
  try {
    loop.runUntilComplete(runtime.startSession(SessionRequest{"other"}));
    ADD_FAILURE();
  } catch (const platform::ArgumentError& e) {
    EXPECT_EQ(e.name(), "providerId");
    EXPECT_EQ(e.value(), "other");
  }
}

}  // namespace
}  // namespace tarvik
