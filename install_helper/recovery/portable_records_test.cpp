#include "install_helper/recovery/portable_records.hpp"

#include "install_helper/recovery/persistent_record_fixture.hpp"
#include "install_helper/recovery/portable_storage_fixture.hpp"
#include "install_helper/runtime/helper_executable_trust.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace portable_records_test {

namespace fs = std::filesystem;
using namespace testing;

HelperPolicy recordPolicy() {
  HelperPolicy policy;
  policy.policyId = "demo";
  policy.applicationPackageId = "tarvik.desktop";
  policy.helperServiceId = "ferrow";
  policy.allowedApplicationSigner = {"sha256", std::string(64, 'd')};
  policy.allowedHelperSigner = {"sha256", std::string(64, 'a')};
  policy.helperEndpointIdentitySha256 = std::string(64, 'a');
  policy.portable = true;
  return policy;
}

std::string recordText(const std::function<void(PersistentTransactionRecord&)>& change = {}) {
  PersistentTransactionRecord r = sampleRecord();
  if (change) change(r);
  return writePersistentTransactionRecord(r);
}

std::function<void(PersistentTransactionRecord&)> inState(const char* state, const char* outcome, const char* relaunch) {
  return [=](PersistentTransactionRecord& r) {
    r.recordState = state;
    r.verifiedOutcome = outcome;
    r.relaunchState = relaunch;
  };
}

std::string claimText(const char* state, std::int64_t resolver = 6000) {
  PersistentResolverClaimRecord c = sampleClaim();
  c.state = state;
  c.resolverProcessId = resolver;
  return writePersistentResolverClaim(c);
}

std::string failureOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

std::string indexMessage(const std::string& tail) { return "portable transaction index: " + tail; }

TEST(PortableRecordRules, RecordsMoveOnlyAlongTheForwardTable) {
  struct Step {
    const char *fromState, *fromOutcome, *fromRelaunch, *toState, *toOutcome, *toRelaunch;
    bool forward;
  };
  const Step steps[] = {
      {"preparing", "none", "notRequested", "prepared", "none", "notRequested", true},
      {"preparing", "none", "notRequested", "prepared", "none", "launchPending", false},
      {"prepared", "none", "notRequested", "commitAccepted", "none", "launchPending", true},
      {"prepared", "none", "launchPending", "commitAccepted", "none", "launchPending", true},
      {"prepared", "none", "notRequested", "commitAccepted", "none", "notRequested", false},
      {"commitAccepted", "none", "launchPending", "cancelling", "none", "launchPending", true},
      {"commitAccepted", "none", "launchPending", "completedCleanupPending", "newTarget", "launchPending", true},
      {"commitAccepted", "none", "launchPending", "completedCleanupPending", "oldTarget", "launchPending", false},
      {"completedCleanupPending", "newTarget", "launchPending", "completed", "newTarget", "launchPending", true},
      {"completedCleanupPending", "newTarget", "launchPending", "manualActionRequired", "none", "launchPending", true},
      {"completedCleanupPending", "newTarget", "launchPending", "completedCleanupPending", "newTarget", "launchAttempting", false},
      {"cancelling", "none", "launchPending", "rolledBackCleanupPending", "oldTarget", "launchPending", true},
      {"rolledBackCleanupPending", "oldTarget", "launchPending", "rolledBack", "oldTarget", "launchPending", true},
      {"completed", "newTarget", "launchPending", "completed", "newTarget", "launchAttempting", true},
      {"completed", "newTarget", "launchAttempting", "completed", "newTarget", "launched", true},
      {"completed", "newTarget", "launchAttempting", "completed", "newTarget", "launchFailed", true},
      {"completed", "newTarget", "launched", "completed", "newTarget", "launchAttempting", false},
      {"completed", "newTarget", "launchPending", "completed", "newTarget", "launched", false},
      {"completed", "newTarget", "launched", "completed", "newTarget", "launched", true},
      {"completed", "newTarget", "launched", "manualActionRequired", "none", "launched", false},
      {"rolledBack", "oldTarget", "launchPending", "manualActionRequired", "none", "launchPending", false},
      {"manualActionRequired", "none", "notRequested", "manualActionRequired", "none", "launchPending", false},
      {"prepared", "none", "launchPending", "manualActionRequired", "none", "notRequested", false},
      {"prepared", "none", "launchPending", "preparing", "none", "launchPending", false},
      {"completed", "newTarget", "launchPending", "rolledBack", "oldTarget", "launchPending", false},
      {"prepared", "none", "notRequested", "prepared", "none", "launchPending", true},
  };
  for (const Step& s : steps) {
    const PortableRecordProjection from{"same", s.fromState, s.fromOutcome, s.fromRelaunch};
    const PortableRecordProjection to{"same", s.toState, s.toOutcome, s.toRelaunch};
    EXPECT_EQ(isPortableRecordForwardTransition(from, to), s.forward)
        << s.fromState << "/" << s.fromRelaunch << " -> " << s.toState << "/" << s.toRelaunch;
  }
  const PortableRecordProjection a{"one", "prepared", "none", "launchPending"};
  const PortableRecordProjection b{"two", "prepared", "none", "launchPending"};
  EXPECT_FALSE(isPortableRecordForwardTransition(a, b));
}

TEST(PortableRecordRules, OnlyThisPolicysDirectoryRecordsAreReadable) {
  const HelperPolicy policy = recordPolicy();
  EXPECT_NO_THROW(parsePortableTransactionRecord(policy, kRecordTransactionId, recordText()));
  const std::string authority = indexMessage("record authority binding changed");
  const std::pair<std::string, std::string> cases[] = {
      {recordText([](auto& r) { r.policyId = "other"; }), authority},
      {recordText([](auto& r) { r.helperEndpointIdentitySha256 = std::string(64, 'b'); }), authority},
      {writePersistentTransactionRecord(sampleInnoRecord(true)), authority},
      {recordText([](auto& r) { r.schemaVersion = 3; }), authority},
      {recordText(inState("completed", "newTarget", "launched")), ""},
      {" " + recordText(), indexMessage("record is not canonical JSON")},
  };
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(failureOf([&] { parsePortableTransactionRecord(policy, kRecordTransactionId, text); }), message);
  }
  EXPECT_EQ(failureOf([&] { parsePortableTransactionRecord(policy, kRecordTransactionId, "{\"a\":1,\"a\":2}"); }).empty(),
            false);
  HelperPolicy otherPackage = policy;
  otherPackage.applicationPackageId = "other";
  EXPECT_EQ(failureOf([&] { parsePortableTransactionRecord(otherPackage, kRecordTransactionId, recordText()); }), authority);
  EXPECT_EQ(failureOf([&] {
              parsePortableTransactionRecord(policy, "7c9e6679-7425-40de-944b-e07fc1f90ae7", recordText());
            }),
            authority);
  // The claim rule: a claimed claim may pass to another resolver; a consumed one never changes.
  using Decision = WindowsPortableValidPairDecision;
  EXPECT_EQ(decidePortableResolverClaimPair(kRecordTransactionId, claimText("claimed"), claimText("claimed", 7000)),
            Decision::acceptCandidate);
  EXPECT_EQ(decidePortableResolverClaimPair(kRecordTransactionId, claimText("claimed"), claimText("consumed")),
            Decision::acceptCandidate);
  EXPECT_EQ(decidePortableResolverClaimPair(kRecordTransactionId, claimText("claimed"), claimText("consumed", 7000)),
            Decision::rejectPair);
  EXPECT_EQ(decidePortableResolverClaimPair(kRecordTransactionId, claimText("consumed"), claimText("consumed")),
            Decision::acceptCandidate);
  EXPECT_EQ(decidePortableResolverClaimPair(kRecordTransactionId, claimText("consumed"), claimText("claimed")),
            Decision::rejectPair);
}

class PortableRecordFiles : public ::testing::Test {
 protected:
  PortableRecordFiles() : index_(recordPolicy(), std::nullopt, true) {}
  fs::path transactionFolder() const {
    return home_.state() / "ferrow_portable_transactions_v1" / computeIndexBindingSha256(recordPolicy()) /
           kRecordTransactionId;
  }
  ScratchStateHome home_;
  PortableTransactionIndex index_;
};

TEST_F(PortableRecordFiles, RecordAndClaimFilesKeepTheirChains) {
  EXPECT_EQ(index_.readRecordFile(kRecordTransactionId), std::nullopt);
  EXPECT_EQ(failureOf([&] { index_.updateRecordFile(kRecordTransactionId, recordText()); }),
            indexMessage("transaction record is unavailable"));
  EXPECT_EQ(failureOf([&] { index_.updateResolverClaimFile(kRecordTransactionId, claimText("claimed")); }),
            indexMessage("resolver transaction is unavailable"));

  index_.createRecordFile(kRecordTransactionId, recordText());
  EXPECT_EQ(index_.readRecordFile(kRecordTransactionId), recordText());
  EXPECT_EQ(failureOf([&] { index_.createRecordFile(kRecordTransactionId, recordText()); }),
            indexMessage("index component already exists"));
  // A commit that asks for no relaunch is refused before anything is written.
  const std::string accepted = recordText(inState("commitAccepted", "none", "launchPending"));
  std::string unbound = accepted;
  const std::string pending = "\"relaunchState\":\"launchPending\"";
  unbound.replace(unbound.find(pending), pending.size(), "\"relaunchState\":\"notRequested\"");
  EXPECT_EQ(failureOf([&] { index_.updateRecordFile(kRecordTransactionId, unbound); }),
            indexMessage("record authority binding changed"));
  index_.updateRecordFile(kRecordTransactionId, accepted);
  EXPECT_EQ(failureOf([&] { index_.updateRecordFile(kRecordTransactionId, recordText()); }),
            indexMessage("durable record update is not a forward transition"));
  EXPECT_EQ(index_.readRecordFile(kRecordTransactionId), accepted);

  EXPECT_EQ(index_.readResolverClaimFile(kRecordTransactionId), std::nullopt);
  index_.updateResolverClaimFile(kRecordTransactionId, claimText("claimed"));
  index_.updateResolverClaimFile(kRecordTransactionId, claimText("claimed", 7000));
  index_.updateResolverClaimFile(kRecordTransactionId, claimText("consumed", 7000));
  EXPECT_EQ(failureOf([&] { index_.updateResolverClaimFile(kRecordTransactionId, claimText("claimed")); }),
            indexMessage("durable record update is not a forward transition"));
  EXPECT_EQ(index_.readResolverClaimFile(kRecordTransactionId), claimText("consumed", 7000));

  // Another helper build of the same user does not see the transaction.
  HelperPolicy rebuilt = recordPolicy();
  rebuilt.helperEndpointIdentitySha256 = std::string(64, 'b');
  const PortableTransactionIndex other(rebuilt, std::nullopt, false);
  EXPECT_EQ(other.readRecordFile(kRecordTransactionId), std::nullopt);
}

class ExitAtIndexStage final : public WindowsPortableTransactionStoreFaultInjector {
 public:
  explicit ExitAtIndexStage(int stage) : stage_(stage) {}
  void inject(int stage) override {
    if (stage == stage_) ::_exit(0);
  }

 private:
  int stage_;
};

// Runs `body` in a child that ends at `stage`; the child must reach it.
void dieAtStage(int stage, const std::function<void(WindowsPortableTransactionStoreFaultInjector&)>& body) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ExitAtIndexStage injector(stage);
    try {
      body(injector);
    } catch (...) {
    }
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "stage " << stage << " was not reached";
}

TEST(PortableRecordCrashes, EveryWriteKilledAtEachStageSettlesForwardOnTheNextRead) {
  const std::string prepared = recordText();
  const std::string accepted = recordText(inState("commitAccepted", "none", "launchPending"));
  struct Case {
    const char* write;  // "create", "update" or "claim"
    int stage;
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {"create", 0, std::nullopt}, {"create", 1, std::nullopt}, {"create", 2, prepared}, {"create", 3, prepared},
      {"update", 1, prepared},     {"update", 2, accepted},     {"update", 3, accepted},
      {"claim", 1, std::nullopt},  {"claim", 2, claimText("claimed")}, {"claim", 3, claimText("claimed")},
  };
  for (const Case& c : cases) {
    ScratchStateHome home;
    const std::string write = c.write;
    if (write != "create") PortableTransactionIndex(recordPolicy(), std::nullopt, true).createRecordFile(kRecordTransactionId, prepared);
    dieAtStage(c.stage, [&](WindowsPortableTransactionStoreFaultInjector& injector) {
      const PortableTransactionIndex index(recordPolicy(), std::nullopt, true, &injector);
      if (write == "create") index.createRecordFile(kRecordTransactionId, prepared);
      if (write == "update") index.updateRecordFile(kRecordTransactionId, accepted);
      if (write == "claim") index.updateResolverClaimFile(kRecordTransactionId, claimText("claimed"));
    });
    const PortableTransactionIndex index(recordPolicy(), std::nullopt, false);
    const auto found = write == "claim" ? index.readResolverClaimFile(kRecordTransactionId)
                                        : index.readRecordFile(kRecordTransactionId);
    EXPECT_EQ(found, c.after) << c.write << " stage " << c.stage;
  }
}

TEST(PortableRecordCaller, IsThePinnedApplicationOrTheExpectedPayloadStartedFromTheTarget) {
  const HelperPolicy policy = recordPolicy();
  const std::string text = recordText();
  helper::VerifiedExecutableIdentity pinned;
  pinned.trusted = true;
  pinned.sha256 = std::string(64, 'd');
  pinned.path = "/opt/tarvik/app/bin/tarvik";
  helper::VerifiedExecutableIdentity payload = pinned;
  payload.sha256 = std::string(64, 'a');  // the journal's expected executable
  payload.publisher = "Tarvik Labs";
  using Change = std::function<void(helper::VerifiedExecutableIdentity&)>;
  struct Case {
    const char* name;
    const helper::VerifiedExecutableIdentity& base;
    Change change;
    std::string path;
    bool matches;
    int want;
  };
  const Change none = [](auto&) {};
  const Case cases[] = {
      {"pinned", pinned, none, pinned.path, true, 0},
      {"payload", payload, none, pinned.path, true, 1},
      {"payload of another publisher", payload, [](auto& i) { i.publisher = "Other"; }, pinned.path, true, 2},
      {"untrusted", pinned, [](auto& i) { i.trusted = false; }, pinned.path, true, 2},
      {"path no longer the file", pinned, none, pinned.path, false, 2},
      {"started elsewhere", pinned, none, "/home/u/copy/bin/tarvik", true, 2},
      {"identified elsewhere", pinned, [](auto& i) { i.path = "/tmp/tarvik"; }, pinned.path, true, 2},
      {"upper-case digest", pinned, [](auto& i) { i.sha256 = std::string(64, 'D'); }, pinned.path, true, 2},
  };
  for (const Case& c : cases) {
    helper::VerifiedExecutableIdentity identity = c.base;
    c.change(identity);
    EXPECT_EQ(classifyPortableRecoveryCaller(policy, kRecordTransactionId, text, identity, c.path, c.matches), c.want)
        << c.name;
  }
  EXPECT_EQ(classifyPortableRecoveryCaller(policy, kRecordTransactionId, "{}", pinned, pinned.path, true), 2);
  HelperPolicy protectedPolicy = policy;
  protectedPolicy.portable = false;
  EXPECT_EQ(classifyPortableRecoveryCaller(protectedPolicy, kRecordTransactionId, text, pinned, pinned.path, true), 2);
}

}  // namespace portable_records_test
}  // namespace ferrow::recovery
