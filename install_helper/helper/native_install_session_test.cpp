#include "install_helper/helper/native_install_session.hpp"

#include "install_helper/helper/helper_site_fixture.hpp"
#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/install_request_fixture.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace ferrow::runtime::internal {
namespace {

using helper::testing::failureOf;

const std::string kSessionId = "123e4567-e89b-42d3-a456-426614174000";

/// What happened to the transaction, in order.
struct Journal {
  std::vector<std::string> calls;
  bool cancelThrows = false;
  bool executeThrows = false;
};

class RecordingTransaction final : public NativeInstallPreparedTransactionV1 {
 public:
  RecordingTransaction(Journal& journal, std::string id) : journal_(journal), id_(std::move(id)) {}
  const std::string& transactionId() const override { return id_; }
  std::string reserve() override {
    journal_.calls.push_back("reserve");
    return "{\"journal\":1}";
  }
  void acceptCommit() override { journal_.calls.push_back("acceptCommit"); }
  void executeAfterCallerExit() override {
    journal_.calls.push_back("execute");
    if (journal_.executeThrows) throw std::runtime_error("swap failed");
  }
  void cancel() override {
    journal_.calls.push_back("cancel");
    if (journal_.cancelThrows) throw std::runtime_error("cancel failed");
  }

 private:
  Journal& journal_;
  std::string id_;
};

class RecordingAuthorizer final : public NativeInstallRequestAuthorizerV1 {
 public:
  explicit RecordingAuthorizer(Journal& journal) : journal_(journal) {}
  const std::string& helperEndpointIdentitySha256() const override { return digest_; }
  std::unique_ptr<NativeInstallPreparedTransactionV1> authorize(const NativeInstallRequestV1& request) override {
    return std::make_unique<RecordingTransaction>(journal_, otherId.empty() ? request.transactionId : otherId);
  }
  std::string otherId;

 private:
  Journal& journal_;
  std::string digest_ = std::string(64, 'a');
};

/// Frames the caller sends, and those it was sent; the clock moves by `advanceOnRead` at
/// each command read.
class ScriptedChannel final : public NativeInstallWireChannelV1 {
 public:
  explicit ScriptedChannel(std::int64_t& clock) : clock_(clock) {}
  std::string readFrame() override { return readFrameBefore(0); }
  std::string readFrameBefore(std::int64_t) override {
    clock_ += advanceOnRead;
    if (incoming.empty()) throw std::runtime_error("caller exited during one-shot pipe transfer");
    std::string frame = incoming.front();
    incoming.pop_front();
    return frame;
  }
  void writeFrame(std::string_view message) override { sent.emplace_back(message); }
  std::deque<std::string> incoming;
  std::vector<std::string> sent;
  std::int64_t advanceOnRead = 0;

 private:
  std::int64_t& clock_;
};

class ScriptedMonitor final : public NativeInstallCallerExitMonitorV1 {
 public:
  ScriptedMonitor(Journal& journal, bool exits) : journal_(journal), exits_(exits) {}
  void waitForExit(std::int64_t) override {
    journal_.calls.push_back("waitForExit");
    if (!exits_) throw std::runtime_error("caller exit timed out");
  }

 private:
  Journal& journal_;
  bool exits_;
};

class ScriptedFactory final : public NativeInstallCallerExitMonitorFactoryV1 {
 public:
  ScriptedFactory(Journal& journal, bool exits) : journal_(journal), exits_(exits) {}
  std::unique_ptr<NativeInstallCallerExitMonitorV1> createMonitor(const NativeInstallCallerV1&) override {
    if (!refusal.empty()) throw std::runtime_error(refusal);
    return std::make_unique<ScriptedMonitor>(journal_, exits_);
  }
  std::string refusal;

 private:
  Journal& journal_;
  bool exits_;
};

std::string commandText(const NativeInstallPreparedV1& prepared, const std::string& operation) {
  JsonObject command;
  command["operation"] = JsonValue::fromString(operation);
  command["protocolVersion"] = JsonValue::fromInteger(prepared.protocolVersion);
  command["transactionId"] = JsonValue::fromString(prepared.transactionId);
  command["readyToken"] = JsonValue::fromString(prepared.readyToken);
  command["journalSha256"] = JsonValue::fromString(prepared.journalSha256);
  command["helperEndpointIdentitySha256"] = JsonValue::fromString(prepared.helperEndpointIdentitySha256);
  return serializeCanonicalJson(JsonValue::fromObject(command));
}

struct SessionRun {
  Journal journal;
  std::int64_t clock = 1'000'000;
  RecordingAuthorizer authorizer{journal};
  ScriptedChannel channel{clock};
  std::string request = testing::requestText(testing::validRequestMembers());

  std::unique_ptr<NativeInstallSession> session() {
    return std::make_unique<NativeInstallSession>(
        authorizer, [] { return std::string(43, 'T'); }, [](std::string_view bytes) { return helper::sha256HexOf(bytes); },
        [this] { return clock; });
  }
  /// Runs a session whose caller answers the prepared frame through `reply`.
  std::string run(const std::function<std::string(const NativeInstallPreparedV1&)>& reply, bool callerExits = true,
                  const std::string& callerRefusal = {}) {
    auto s = session();
    ScriptedFactory factory(journal, callerExits);
    factory.refusal = callerRefusal;
    // The reply is made from the reservation, which exists only once the session reserved.
    struct ReplyingChannel final : NativeInstallWireChannelV1 {
      ScriptedChannel& inner;
      NativeInstallSession& session;
      const std::function<std::string(const NativeInstallPreparedV1&)>& reply;
      ReplyingChannel(ScriptedChannel& i, NativeInstallSession& s, const std::function<std::string(const NativeInstallPreparedV1&)>& r)
          : inner(i), session(s), reply(r) {}
      std::string readFrame() override { return inner.readFrame(); }
      std::string readFrameBefore(std::int64_t d) override {
        if (inner.incoming.empty() && reply) inner.incoming.push_back(reply(session.prepared()));
        return inner.readFrameBefore(d);
      }
      void writeFrame(std::string_view m) override { inner.writeFrame(m); }
    } replying(channel, *s, reply);
    return failureOf([&] { runOneShotInstallSession(*s, factory, replying, request); });
  }
};

TEST(NativeInstallSession, CommitIsAcknowledgedWithTheSameBytesAndExecutedAfterExit) {
  SessionRun run;
  EXPECT_EQ(run.run([](const NativeInstallPreparedV1& p) { return commandText(p, "commitAfterExit"); }), "");
  ASSERT_EQ(run.channel.sent.size(), 2U);
  EXPECT_EQ(run.channel.sent[0], run.channel.sent[1]);
  const JsonValue prepared = parseJson(run.channel.sent[0]);
  EXPECT_EQ(prepared.at("expiresAtUnixMilliseconds").asInteger(), 1'000'000 + kReservationLifetimeMs);
  EXPECT_EQ(prepared.at("journalSha256").asString(), helper::sha256HexOf("{\"journal\":1}"));
  EXPECT_EQ(run.journal.calls, (std::vector<std::string>{"reserve", "acceptCommit", "waitForExit", "execute"}));
}

TEST(NativeInstallSession, CancelReservationAnswersRolledBack) {
  SessionRun run;
  EXPECT_EQ(run.run([](const NativeInstallPreparedV1& p) { return commandText(p, "cancelReservation"); }), "");
  ASSERT_EQ(run.channel.sent.size(), 2U);
  const JsonValue result = parseJson(run.channel.sent[1]);
  EXPECT_EQ(result.at("resultCode").asString(), "rolledBack");
  EXPECT_EQ(result.at("verifiedOutcome").asString(), "oldTarget");
  EXPECT_EQ(result.at("transactionId").asString(), kSessionId);
  EXPECT_EQ(result.at("journalSha256").asString(), helper::sha256HexOf("{\"journal\":1}"));
  EXPECT_EQ(run.journal.calls, (std::vector<std::string>{"reserve", "cancel"}));
}

TEST(NativeInstallSession, RefusedCommandsCancelTheReservationAndSendNothingMore) {
  struct Case {
    std::string name;
    std::function<std::string(const NativeInstallPreparedV1&)> reply;
    std::int64_t advance;
    bool callerExits;
    std::string failure;
    std::vector<std::string> calls;
  };
  const auto changedToken = [](const NativeInstallPreparedV1& p) {
    NativeInstallPreparedV1 other = p;
    other.readyToken[0] = 'U';
    return commandText(other, "commitAfterExit");
  };
  const auto commit = [](const NativeInstallPreparedV1& p) { return commandText(p, "commitAfterExit"); };
  for (const Case& c : std::vector<Case>{
           {"token", changedToken, 0, true, "reservation binding mismatch", {"reserve", "cancel"}},
           {"expired", commit, kReservationLifetimeMs + 1, true, "reservation expired before commit",
            {"reserve", "cancel"}},
           {"at expiry", commit, kReservationLifetimeMs, true, "", {"reserve", "acceptCommit", "waitForExit", "execute"}},
           {"caller stays", commit, 0, false, "caller exit timed out",
            {"reserve", "acceptCommit", "waitForExit", "cancel"}},
           {"caller gone", nullptr, 0, true, "caller exited during one-shot pipe transfer", {"reserve", "cancel"}},
       }) {
    SessionRun run;
    run.channel.advanceOnRead = c.advance;
    EXPECT_EQ(run.run(c.reply, c.callerExits), c.failure) << c.name;
    EXPECT_EQ(run.journal.calls, c.calls) << c.name;
    if (!c.failure.empty()) {
      EXPECT_EQ(run.channel.sent.size(), c.failure == "caller exit timed out" ? 2U : 1U) << c.name;
    }
  }
}

// A request refused before anything is reserved, for its caller or for what it asks, is
// answered with the reason; one that cannot be read names no transaction to answer.
TEST(NativeInstallSession, ARequestRefusedBeforeItsReservationIsAnsweredWithTheReason) {
  struct Case {
    std::string name;
    std::string callerRefusal;
    std::string otherId;
    bool unreadable;
    std::string reasonCode;
    std::string failure;
  };
  for (const Case& c : std::vector<Case>{
           {"caller", "frozen caller identity does not match named-pipe peer", "", false, "callerRejected",
            "frozen caller identity does not match named-pipe peer"},
           {"authorizer", "", "00000000-0000-4000-8000-000000000000", false, "refused",
            "authorized transaction binding mismatch"},
           {"unreadable", "", "", true, "", ""},
       }) {
    SessionRun run;
    run.authorizer.otherId = c.otherId;
    if (c.unreadable) run.request = "{";
    const std::string failure = run.run(nullptr, true, c.callerRefusal);
    if (!c.failure.empty()) EXPECT_EQ(failure, c.failure) << c.name;
    if (c.unreadable) {
      EXPECT_NE(failure, "") << c.name;
      EXPECT_TRUE(run.channel.sent.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(run.channel.sent.size(), 1U) << c.name;
    const JsonValue refusal = parseJson(run.channel.sent[0]);
    EXPECT_EQ(refusal.at("resultCode").asString(), "refused") << c.name;
    EXPECT_EQ(refusal.at("reasonCode").asString(), c.reasonCode) << c.name;
    EXPECT_EQ(refusal.at("reasonText").asString(), c.failure) << c.name;
    EXPECT_EQ(refusal.at("transactionId").asString(), testing::validRequestMembers().at("transactionId").asString())
        << c.name;
  }
}

TEST(NativeInstallSession, StateRulesAndReservationFailures) {
  {
    SessionRun run;
    run.authorizer.otherId = "00000000-0000-4000-8000-000000000000";
    auto session = run.session();
    EXPECT_EQ(failureOf([&] { session->reserve(run.request); }), "authorized transaction binding mismatch");
    EXPECT_EQ(session->state(), NativeInstallSessionState::failed);
    EXPECT_EQ(failureOf([&] { session->completeAfterCallerExit(); }), "invalid one-shot session state");
  }
  {
    // A session left with a reservation cancels it when it goes.
    SessionRun run;
    auto session = run.session();
    session->reserve(run.request);
    EXPECT_EQ(failureOf([&] { session->reserve(run.request); }), "invalid one-shot session state");
    session.reset();
    EXPECT_EQ(run.journal.calls, (std::vector<std::string>{"reserve", "cancel"}));
  }
  {
    SessionRun run;
    run.journal.executeThrows = true;
    EXPECT_EQ(run.run([](const NativeInstallPreparedV1& p) { return commandText(p, "commitAfterExit"); }),
              "swap failed");
    EXPECT_EQ(run.journal.calls, (std::vector<std::string>{"reserve", "acceptCommit", "waitForExit", "execute"}));
  }
  {
    // The execution's own result names the installed payload's outcome.
    SessionRun run;
    auto session = run.session();
    const NativeInstallPreparedV1 prepared = session->reserve(run.request);
    session->commitAfterExit(commandText(prepared, "commitAfterExit"));
    const NativeInstallResultV1 result = session->completeAfterCallerExit();
    EXPECT_EQ(result.resultCode, "completed");
    EXPECT_EQ(result.verifiedOutcome, "newTarget");
    EXPECT_NO_THROW(validateResultRecord(result));
    EXPECT_EQ(session->state(), NativeInstallSessionState::completed);
  }
  SessionRun run;
  EXPECT_EQ(failureOf([&] {
              NativeInstallSession(run.authorizer, nullptr, [](std::string_view) { return std::string(); },
                                   [] { return std::int64_t{0}; });
            }),
            "invalid one-shot session dependencies");
}

}  // namespace
}  // namespace ferrow::runtime::internal
