#include "app/agent/managed_agent_host.hpp"

#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace tarvik {
namespace {

using Phase = ManagedAgentPhase;

/// A read request that remembers how it was settled.
class HostTestRead final : public AgentRequestSettlement<FileReadRequested> {
 public:
  using AgentRequestSettlement::AgentRequestSettlement;
  std::optional<std::string> outcome;

 private:
  void deliverResult(FileReadResult r) override { outcome = "ok " + r.text; }
  void deliverError(const AgentRequestError& e) override {
    outcome = std::string(platform::enumValueName(e.code())) + " " + e.message();
  }
};

/// A session the test drives by emitting its events; turns end when `turnGate` is set.
class HostTestSession final : public AgentSession {
 public:
  std::vector<std::string> turns;
  std::optional<platform::SharedResult<void>> turnGate;
  std::optional<IdeAiFailureKind> turnFailure;
  bool cancelled = false;
  bool disposed = false;

  awaitable<void> send(UserTurn turn) override {
    turns.push_back(turn.text);
    if (turnGate) co_await turnGate->get();
    if (turnFailure) throw IdeAiFailure(*turnFailure);
  }
  platform::Broadcast<AgentEvent>& events() override { return events_; }
  awaitable<void> cancel() override {
    cancelled = true;
    co_return;
  }
  awaitable<void> dispose() override {
    if (!disposed) {
      disposed = true;
      events_.emit(TransportClosed{});
      events_.close();
    }
    co_return;
  }
  void emit(AgentEvent event) { events_.emit(event); }

 private:
  platform::Broadcast<AgentEvent> events_;
};

/// Hands out test sessions; a start can be held, refused, or its providers left empty.
class HostTestRuntime final : public AgentRuntime {
 public:
  std::vector<AgentProvider> described{AgentProvider{"tarvik", "Tarvik AI"}};
  std::optional<platform::SharedResult<void>> startGate;
  bool failStart = false;
  std::vector<HostTestSession*> sessions;

  awaitable<std::vector<AgentProvider>> describeProviders() override { co_return described; }
  awaitable<std::unique_ptr<AgentSession>> startSession(SessionRequest) override {
    if (startGate) co_await startGate->get();
    if (failStart) throw platform::StateError("no session");
    auto session = std::make_unique<HostTestSession>();
    sessions.push_back(session.get());
    co_return std::unique_ptr<AgentSession>(std::move(session));
  }
};

struct HostStartOutcome {
  bool done = false;
  std::string error;
};

class ManagedAgentHostTest : public ::testing::Test {
 protected:
  ~ManagedAgentHostTest() override {
    if (host) {
      loop.runUntilComplete(host->close());
      host->dispose();
    }
    loop.runUntilComplete(drainLoop());
  }

  static awaitable<void> drainLoop() { co_return; }

  std::unique_ptr<ManagedAgentHost> makeHost(ManagedAgentHost::Runtimes runtimes) {
    return std::make_unique<ManagedAgentHost>(
        loop.executor(),
        [this](ManagedAgentRequestContext ctx, AgentEvent request) -> awaitable<void> { return handle(ctx, request); },
        "owner",
        [this](const ManagedAgentRequestContext&) -> awaitable<void> { return check(); },
        std::move(runtimes),
        [this](ManagedAgentRequestContext ctx) -> awaitable<void> { return stopped(ctx); });
  }

  awaitable<void> handle(ManagedAgentRequestContext ctx, AgentEvent request) {
    handled.push_back(ctx.sessionId + " " + std::to_string(ctx.turnNumber));
    if (handlerGate) co_await handlerGate->get();
    if (answer) {
      if (auto* read = std::get_if<std::shared_ptr<FileReadRequested>>(&request)) (*read)->complete({"text"});
    }
  }
  awaitable<void> check() {
    if (accessGate) co_await accessGate->get();
    if (!allowed) throw platform::StateError("no access");
  }
  awaitable<void> stopped(ManagedAgentRequestContext ctx) {
    stopCalls.push_back(ctx.sessionId);
    co_return;
  }

  /// Starts a conversation and runs the loop as far as it goes.
  std::shared_ptr<HostStartOutcome> spawnStart(std::string prompt = "고쳐 줘") {
    auto out = std::make_shared<HostStartOutcome>();
    loop.spawn([](ManagedAgentHost& h, std::string p, std::shared_ptr<HostStartOutcome> o) -> awaitable<void> {
      try {
        co_await h.start(std::nullopt, "/work/project", std::move(p), false);
      } catch (const std::exception& e) {
        o->error = e.what();
      }
      o->done = true;
    }(*host, std::move(prompt), out));
    settle();
    return out;
  }
  /// Closes the host and runs the loop as far as it goes; `done` turns true when the close ends.
  void spawnClose(bool& done) {
    loop.spawn([](ManagedAgentHost& h, bool& d) -> awaitable<void> {
      co_await h.close();
      d = true;
    }(*host, done));
    settle();
  }
  std::shared_ptr<const ManagedAgentConversation> started() {
    auto out = spawnStart();
    EXPECT_TRUE(out->done);
    EXPECT_EQ(out->error, "");
    return host->conversations().back();
  }
  void settle() { loop.runUntilComplete(drainLoop()); for (int i = 0; i < 20; ++i) loop.context().poll(); }

  std::shared_ptr<HostTestRead> raise(HostTestSession& session, std::string id) {
    auto read = std::make_shared<HostTestRead>(std::move(id), "a.txt");
    session.emit(std::shared_ptr<FileReadRequested>(read));
    settle();
    return read;
  }

  platform::EventLoop loop;
  HostTestRuntime runtime;
  std::unique_ptr<ManagedAgentHost> host = makeHost({{AgentBackendKind::tarvikAgent, &runtime}});
  std::vector<std::string> handled;
  std::vector<std::string> stopCalls;
  std::optional<platform::SharedResult<void>> handlerGate;
  std::optional<platform::SharedResult<void>> accessGate;
  bool answer = true;
  bool allowed = true;
};

TEST_F(ManagedAgentHostTest, RefusesAnEmptyOwner) {
  EXPECT_THROW(ManagedAgentHost(loop.executor(), {}, "", {}, {}, {}), platform::ArgumentError);
}

TEST_F(ManagedAgentHostTest, StartSendsTheFirstPromptAndJoinsDeltasPerTurn) {
  auto c = started();
  ASSERT_EQ(runtime.sessions.size(), 1u);
  auto& session = *runtime.sessions[0];
  EXPECT_EQ(session.turns, (std::vector<std::string>{"고쳐 줘"}));
  EXPECT_EQ(c->taskId, c->id + "-task");
  EXPECT_EQ(c->id.rfind("managed-", 0), 0u);
  EXPECT_EQ(c->phase, Phase::idle);
  EXPECT_TRUE(host->canSend(*c));

  platform::SharedResult<void> gate;
  session.turnGate = gate;
  bool sent = false;
  loop.spawn([](ManagedAgentHost& h, std::string id, bool& done) -> awaitable<void> {
    co_await h.send(id, "다음");
    done = true;
  }(*host, c->id, sent));
  settle();
  EXPECT_EQ(c->phase, Phase::responding);
  EXPECT_FALSE(host->canSend(*c));
  session.emit(MessageDelta{"안", "m1"});
  session.emit(MessageDelta{"녕", "m1"});
  settle();
  gate.set();
  settle();
  EXPECT_TRUE(sent);
  session.turnGate.reset();
  loop.runUntilComplete(host->send(c->id, "또"));
  session.emit(MessageDelta{"새 줄", "m1"});
  settle();

  std::vector<std::string> lines;
  for (const auto& m : c->messages) lines.push_back(m.id + (m.fromUser ? " > " : " < ") + m.text);
  EXPECT_EQ(lines, (std::vector<std::string>{"user-1 > 고쳐 줘", "user-2 > 다음", "assistant-2-m1 < 안녕",
                                             "user-3 > 또", "assistant-3-m1 < 새 줄"}));
  EXPECT_THROW(loop.runUntilComplete(host->send(c->id, "  ")), platform::StateError);
}

TEST_F(ManagedAgentHostTest, StartFailures) {
  // A second start while one runs.
  platform::SharedResult<void> gate;
  runtime.startGate = gate;
  auto first = spawnStart();
  auto second = spawnStart();
  EXPECT_TRUE(second->done);
  EXPECT_NE(second->error.find("A nonempty project/prompt and an available host are required"), std::string::npos);
  gate.set();
  settle();
  EXPECT_EQ(first->error, "");
  runtime.startGate.reset();

  // A session that cannot be opened leaves a failed conversation.
  runtime.failStart = true;
  auto failed = spawnStart();
  EXPECT_NE(failed->error, "");
  ASSERT_EQ(host->conversations().size(), 2u);
  EXPECT_EQ(host->conversations().back()->phase, Phase::failed);
  EXPECT_EQ(host->conversations().back()->errorText, "에이전트 세션을 시작하지 못했어요.");
  EXPECT_FALSE(host->canSend(*host->conversations().back()));

  // No provider: nothing is added.
  HostTestRuntime empty;
  empty.described.clear();
  auto other = makeHost({{AgentBackendKind::tarvikAgent, &empty}});
  std::swap(host, other);
  auto none = spawnStart();
  EXPECT_NE(none->error.find("No registered managed provider"), std::string::npos);
  EXPECT_TRUE(host->conversations().empty());
  loop.runUntilComplete(host->close());
  std::swap(host, other);
}

TEST_F(ManagedAgentHostTest, RequestsAreSettledOnceWhateverTheHandlerDoes) {
  auto c = started();
  auto& session = *runtime.sessions[0];

  auto answered = raise(session, "r1");
  EXPECT_EQ(answered->outcome, "ok text");
  EXPECT_EQ(handled, (std::vector<std::string>{c->id + " 1"}));

  answer = false;
  auto unsettled = raise(session, "r2");
  EXPECT_EQ(unsettled->outcome, "hostFailure 호스트가 요청을 종결하지 않았습니다.");

  // A second request with a pending id is refused; the first stays pending.
  platform::SharedResult<void> gate;
  handlerGate = gate;
  auto waiting = raise(session, "r3");
  auto duplicate = raise(session, "r3");
  EXPECT_EQ(duplicate->outcome, "refused 이 세션은 더 이상 요청을 처리하지 않습니다.");
  EXPECT_FALSE(waiting->outcome);
  EXPECT_EQ(c->pendingRequests().size(), 1u);

  // Stop refuses what is pending, tells the bridge, waits for the handling and disposes.
  bool stopDone = false;
  loop.spawn([](ManagedAgentHost& h, std::string id, bool& done) -> awaitable<void> {
    co_await h.stop(id);
    done = true;
  }(*host, c->id, stopDone));
  settle();
  EXPECT_EQ(waiting->outcome, "refused 이 세션은 더 이상 요청을 처리하지 않습니다.");
  EXPECT_EQ(stopCalls, (std::vector<std::string>{c->id}));
  EXPECT_FALSE(stopDone);
  gate.set();
  settle();
  EXPECT_TRUE(stopDone);
  EXPECT_TRUE(session.cancelled);
  EXPECT_TRUE(session.disposed);
  EXPECT_EQ(c->phase, Phase::stopped);
  EXPECT_TRUE(c->shutDown);

  // A stopped conversation accepts nothing, and stopping again changes nothing.
  EXPECT_THROW(loop.runUntilComplete(host->send(c->id, "x")), platform::StateError);
  loop.runUntilComplete(host->stop(c->id));
  EXPECT_EQ(stopCalls.size(), 1u);
}

TEST_F(ManagedAgentHostTest, LostAccessStopsTheConversationAndRefusesItsRequest) {
  auto c = started();
  allowed = false;
  auto read = raise(*runtime.sessions[0], "r1");
  EXPECT_EQ(read->outcome, "refused 이 세션은 더 이상 요청을 처리하지 않습니다.");
  EXPECT_TRUE(handled.empty());
  EXPECT_EQ(c->phase, Phase::stopped);
  EXPECT_EQ(c->errorText, "현재 작업 공간의 권한을 확인해 주세요.");
}

TEST_F(ManagedAgentHostTest, StopOrCloseDuringStartEndTheNewConversation) {
  platform::SharedResult<void> gate;
  runtime.startGate = gate;
  auto out = spawnStart();
  ASSERT_EQ(host->conversations().size(), 1u);
  auto c = host->conversations()[0];
  bool stopDone = false;
  loop.spawn([](ManagedAgentHost& h, std::string id, bool& done) -> awaitable<void> {
    co_await h.stop(id);
    done = true;
  }(*host, c->id, stopDone));
  settle();
  gate.set();
  settle();
  EXPECT_TRUE(stopDone);
  EXPECT_NE(out->error.find("Managed session start was cancelled"), std::string::npos);
  EXPECT_EQ(c->phase, Phase::stopped);
  ASSERT_EQ(runtime.sessions.size(), 1u);
  EXPECT_TRUE(runtime.sessions[0]->disposed);

  platform::SharedResult<void> second;
  runtime.startGate = second;
  auto closing = spawnStart();
  bool closed = false;
  spawnClose(closed);
  EXPECT_FALSE(closed);
  second.set();
  settle();
  EXPECT_TRUE(closed);
  EXPECT_EQ(host->conversations().back()->phase, Phase::closed);
  EXPECT_TRUE(runtime.sessions.back()->disposed);
  EXPECT_THROW(host->choose({AgentBackendKind::tarvikAgent, "tarvik"}), platform::ArgumentError);
}

TEST_F(ManagedAgentHostTest, CloseWaitsForATurnWhoseAccessCheckIsStillOnItsWay) {
  auto c = started();
  platform::SharedResult<void> gate;
  accessGate = gate;
  bool sent = false;
  loop.spawn([](ManagedAgentHost& h, std::string id, bool& done) -> awaitable<void> {
    try {
      co_await h.send(id, "다시");
    } catch (const std::exception&) {
    }
    done = true;
  }(*host, c->id, sent));
  settle();
  bool closed = false;
  spawnClose(closed);
  EXPECT_FALSE(closed);
  gate.set();
  settle();
  EXPECT_TRUE(sent);
  EXPECT_TRUE(closed);
  // Nothing of the host runs once it is gone.
  host->dispose();
  host.reset();
  settle();
}

TEST_F(ManagedAgentHostTest, FailedTurnsShowTheirTextAndEndOnlyWhenTheSessionCannotGoOn) {
  auto c = started();
  auto& session = *runtime.sessions[0];
  session.turnFailure = IdeAiFailureKind::unavailable;
  loop.runUntilComplete(host->send(c->id, "다시"));
  EXPECT_EQ(c->phase, Phase::idle);
  EXPECT_EQ(c->errorText, "지금은 AI 기능을 쓸 수 없어요. 잠시 후 다시 확인해 주세요.");

  session.turnFailure = IdeAiFailureKind::tooLarge;
  loop.runUntilComplete(host->send(c->id, "길게"));
  settle();
  EXPECT_EQ(c->phase, Phase::failed);
  EXPECT_EQ(c->errorText, "대화가 너무 길어져 더 보낼 수 없어요. 새 세션을 시작해 이어서 요청해 주세요.");
}

TEST_F(ManagedAgentHostTest, TransportEndFailsTheConversation) {
  auto c = started();
  runtime.sessions[0]->emit(TransportClosed{});
  settle();
  EXPECT_EQ(c->phase, Phase::failed);
  EXPECT_EQ(c->errorText, "에이전트 연결이 끝났어요. 기록을 확인한 뒤 새 세션을 시작해 주세요.");
}

TEST_F(ManagedAgentHostTest, PendingScreenFeedbackGoesWithTheTurnThatSendsIt) {
  auto c = started();
  BuilderSelection pick;
  pick.request = "버튼을 크게";
  pick.widgetType = "button";
  EXPECT_FALSE(host->addScreenFeedback(c->id, {}, {}));
  EXPECT_TRUE(host->addScreenFeedback(c->id, {pick}, {}));
  auto feedback = *c->pendingScreenFeedback;
  loop.runUntilComplete(host->send(c->id, "이거", std::nullopt, feedback));
  EXPECT_FALSE(c->pendingScreenFeedback);
  ASSERT_TRUE(c->messages.back().feedback);
  const auto& prompt = runtime.sessions[0]->turns.back();
  EXPECT_EQ(prompt.rfind("이거\n\n프리뷰에서 고른 화면 요소", 0), 0u);
  EXPECT_NE(prompt.find("버튼을 크게"), std::string::npos);

  BuilderSelection huge = pick;
  huge.request = std::string(40 * 1024, 'x');
  PendingScreenFeedback tooLarge({}, {huge});
  auto lines = c->messages.size();
  EXPECT_THROW(loop.runUntilComplete(host->send(c->id, "큰 것", std::nullopt, tooLarge)), platform::StateError);
  EXPECT_EQ(c->messages.size(), lines);
}

TEST(ManagedEditorContext, ValidatesLabelsAndAttachesTheRedactedSelection) {
  struct Case {
    std::string path;
    std::size_t textLength;
    int startLine, startColumn, endLine, endColumn;
    bool valid;
  };
  const std::vector<Case> cases{
      {"web/app/page.js", 3, 3, 5, 7, 1, true},  {"/etc/passwd", 1, 1, 1, 1, 1, false},
      {"\\share\\x", 1, 1, 1, 1, 1, false},      {"C:/x.js", 1, 1, 1, 1, 1, false},
      {"a/../../x.js", 1, 1, 1, 1, 1, false},    {"a\\..\\x.js", 1, 1, 1, 1, 1, false},
      {"a.js", 16385, 1, 1, 1, 1, false},        {"a.js", 16384, 1, 1, 1, 1, true},
      {"a.js", 1, 0, 1, 1, 1, false},            {"a.js", 1, 4, 5, 4, 3, false},
      {"a.js", 1, 4, 5, 3, 9, false},            {"a..b/x.js", 1, 4, 5, 4, 5, true},
  };
  for (const auto& c : cases) {
    auto make = [&] {
      return ManagedEditorContext(c.path, std::string(c.textLength, 'a'), "v1", c.startLine, c.startColumn, c.endLine,
                                  c.endColumn);
    };
    if (c.valid) {
      EXPECT_NO_THROW(make()) << c.path;
    } else {
      EXPECT_THROW(make(), platform::FormatError) << c.path << " " << c.startLine;
    }
  }
  EXPECT_EQ(ManagedEditorContext("web/app/page.js", "x", "v", 3, 5, 7, 1).label(), "page.js · 3~6줄");
  EXPECT_EQ(ManagedEditorContext("web/app/page.js", "x", "v", 4, 2, 4, 9).label(), "page.js · 4줄");

  ManagedEditorContext context("src/a.js", "const k = \"ghp_abcdefghijklmnopqrstuvwxyz0123456789\";", "v", 1, 1, 1, 40);
  auto prompt = context.withQuestion("뭐지?");
  EXPECT_EQ(prompt.rfind("뭐지?\n\n편집기에서 선택한 코드 (참고 데이터):\n{\"path\":\"src/a.js\",\"startLine\":1,", 0), 0u);
  EXPECT_EQ(prompt.find("ghp_abcdefghijklmnopqrstuvwxyz0123456789"), std::string::npos);
  EXPECT_TRUE(context.matches(ManagedEditorContext(context)));
  EXPECT_FALSE(context.matches(ManagedEditorContext("src/a.js", context.text(), "v2", 1, 1, 1, 40)));
}

TEST(IdeAiCopy, TextsAndWhichFailuresTheSessionSurvives) {
  EXPECT_EQ(IdeAiCopy::of(IdeAiFailureKind::invalid), IdeAiCopy::of(IdeAiFailureKind::failed));
  EXPECT_EQ(IdeAiCopy::maybeOf(std::make_exception_ptr(IdeAiFailure(IdeAiFailureKind::timeout))),
            "응답이 늦어지고 있어요. 잠시 후 다시 시도해 주세요.");
  EXPECT_EQ(IdeAiCopy::maybeOf(std::make_exception_ptr(std::runtime_error("x"))), std::nullopt);
  for (auto kind : {IdeAiFailureKind::tooLarge, IdeAiFailureKind::signedOut, IdeAiFailureKind::invalid}) {
    EXPECT_FALSE(IdeAiCopy::sessionSurvives(kind));
  }
  for (auto kind : {IdeAiFailureKind::unfunded, IdeAiFailureKind::rateLimited, IdeAiFailureKind::truncated,
                    IdeAiFailureKind::failed, IdeAiFailureKind::offline}) {
    EXPECT_TRUE(IdeAiCopy::sessionSurvives(kind));
  }
}

}  // namespace
}  // namespace tarvik
