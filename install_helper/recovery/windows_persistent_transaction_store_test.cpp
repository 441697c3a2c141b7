#include "install_helper/recovery/windows_persistent_transaction_store.hpp"

#include "install_helper/recovery/persistent_record_fixture.hpp"
#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/recovery/portable_storage_fixture.hpp"
#include "install_helper/transactions/process_start_identity.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <set>

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace store_test {

namespace fs = std::filesystem;
using namespace testing;

HelperPolicy storePolicy(bool portable) {
  HelperPolicy policy;
  policy.policyId = "demo";
  policy.applicationPackageId = "tarvik.desktop";
  policy.helperServiceId = "ferrow";
  policy.allowedApplicationSigner = {"sha256", std::string(64, 'd')};
  policy.allowedHelperSigner = {"sha256", std::string(64, 'a')};
  policy.helperEndpointIdentitySha256 = std::string(64, 'a');
  policy.portable = portable;
  return policy;
}

std::string storeFailure(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

class FakeClaimClock final : public ClaimClock {
 public:
  std::chrono::steady_clock::time_point now() override { return now_; }
  void sleepFor(std::chrono::milliseconds duration) override {
    now_ += duration;
    ++sleeps;
  }
  int sleeps = 0;

 private:
  std::chrono::steady_clock::time_point now_{};
};

// A store over a scratch state folder: the portable index, or (as root) a protected
// state directory of its own.
class StoreSite {
 public:
  explicit StoreSite(bool portable) : portable_(portable) {
    fs::create_directories(home_.base() / "protected");
    ::chmod((home_.base() / "protected").c_str(), 0700);
  }
  std::unique_ptr<WindowsPersistentTransactionStore> open(std::optional<uid_t> caller = std::nullopt,
                                                          bool create = true) {
    return std::make_unique<WindowsPersistentTransactionStore>(storePolicy(portable_), caller, create,
                                                               protectedDirectory(), clock);
  }
  // A store that really waits for the claim lock, as concurrent resolvers do.
  std::unique_ptr<WindowsPersistentTransactionStore> openWaiting() {
    return std::make_unique<WindowsPersistentTransactionStore>(storePolicy(portable_), std::nullopt, false,
                                                               protectedDirectory(), systemClaimClock());
  }
  fs::path protectedDirectory() const { return home_.base() / "protected"; }
  fs::path transactions() const { return protectedDirectory() / "transactions"; }
  FakeClaimClock clock;

 private:
  bool portable_;
  ScratchStateHome home_;
};

void beginSample(const WindowsPersistentTransactionStore& store, const std::string& journal) {
  store.beginPreparing(kRecordTransactionId, "directoryReplace", "/opt/tarvik/./app", journal, 4242, 77, 5151, 88, kNonce);
}

class TransactionStore : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!GetParam() && ::geteuid() != 0) GTEST_SKIP() << "the protected store is root's";
  }
};

TEST_P(TransactionStore, DrivesARecordAlongTheInstallChain) {
  StoreSite site(GetParam());
  const auto store = site.open();
  const std::string journal = sampleDirectoryJournal().toCanonicalJson();
  EXPECT_EQ(store->readRecord(kRecordTransactionId), std::nullopt);
  beginSample(*store, journal);
  EXPECT_EQ(storeFailure([&] { beginSample(*store, journal); }).find("already exists") != std::string::npos, true);
  auto state = [&] {
    const auto r = store->readRecord(kRecordTransactionId);
    return r->recordState + "/" + r->verifiedOutcome + "/" + r->relaunchState;
  };
  EXPECT_EQ(state(), "preparing/none/notRequested");
  EXPECT_EQ(store->readRecord(kRecordTransactionId)->targetPathHint, "/opt/tarvik/app");
  EXPECT_EQ(storeFailure([&] { store->markPrepared(kRecordTransactionId, " " + journal); }),
            "persistent prepared journal binding changed");
  EXPECT_EQ(storeFailure([&] { store->beginRelaunchAttempt(kRecordTransactionId); }),
            "persistent relaunch requires a terminal install outcome");
  store->markPrepared(kRecordTransactionId, journal);
  EXPECT_EQ(storeFailure([&] { store->markPrepared(kRecordTransactionId, journal); }),
            "persistent transaction is not preparing");
  store->markCommitAccepted(kRecordTransactionId);
  EXPECT_EQ(state(), "commitAccepted/none/launchPending");
  EXPECT_EQ(storeFailure([&] { store->markCleanupPending(kRecordTransactionId, "rolledBackCleanupPending", "oldTarget"); }),
            "persistent cleanup-pending transition is invalid");
  EXPECT_EQ(storeFailure([&] { store->markTerminal(kRecordTransactionId, "completed", "oldTarget"); }),
            "persistent terminal state is invalid");
  store->reportCleanupPendingOutcome(kRecordTransactionId, 0);
  store->reportCleanupPendingOutcome(kRecordTransactionId, 0);  // a repeat writes nothing
  EXPECT_EQ(storeFailure([&] { store->markCancelling(kRecordTransactionId); }), "persistent transaction is not cancellable");
  EXPECT_EQ(storeFailure([&] { store->recordRelaunchOutcome(kRecordTransactionId, true); }),
            "persistent relaunch outcome requires a terminal install outcome");
  store->reportTerminalOutcome(kRecordTransactionId, 0);
  EXPECT_EQ(state(), "completed/newTarget/launchPending");
  store->markTerminal(kRecordTransactionId, "completed", "newTarget");
  EXPECT_EQ(storeFailure([&] { store->markTerminal(kRecordTransactionId, "rolledBack", "oldTarget"); }),
            "persistent terminal state is immutable");
  EXPECT_EQ(storeFailure([&] { store->markTerminal(kRecordTransactionId, "manualActionRequired", "none"); }),
            "persistent terminal state is immutable");
  EXPECT_EQ(storeFailure([&] { store->recordRelaunchOutcome(kRecordTransactionId, true); }),
            "persistent relaunch outcome transition is invalid");
  store->beginRelaunchAttempt(kRecordTransactionId);
  store->beginRelaunchAttempt(kRecordTransactionId);
  EXPECT_EQ(relaunchDisposition(store->readRecord(kRecordTransactionId)->relaunchState), 3);
  store->recordRelaunchOutcome(kRecordTransactionId, true);
  store->recordRelaunchOutcome(kRecordTransactionId, true);
  EXPECT_EQ(storeFailure([&] { store->recordRelaunchOutcome(kRecordTransactionId, false); }),
            "persistent relaunch outcome transition is invalid");
  EXPECT_EQ(storeFailure([&] { store->requestRelaunch(kRecordTransactionId); }),
            "persistent transaction relaunch is already decided");
  EXPECT_EQ(state(), "completed/newTarget/launched");
}

TEST_P(TransactionStore, UndoChainAndManualExit) {
  StoreSite site(GetParam());
  const auto store = site.open();
  const std::string journal = sampleDirectoryJournal().toCanonicalJson();
  beginSample(*store, journal);
  store->markCancelling(kRecordTransactionId);
  store->markCancelling(kRecordTransactionId);
  store->markCleanupPending(kRecordTransactionId, "rolledBackCleanupPending", "oldTarget");
  EXPECT_EQ(storeFailure([&] { store->markTerminal(kRecordTransactionId, "completed", "newTarget"); }),
            "persistent terminal transition is invalid");
  store->requestRelaunch(kRecordTransactionId);
  store->requestRelaunch(kRecordTransactionId);
  store->markTerminal(kRecordTransactionId, "rolledBack", "oldTarget");
  store->markTerminal(kRecordTransactionId, "rolledBack", "oldTarget");
  EXPECT_EQ(store->readRecord(kRecordTransactionId)->relaunchState, "launchPending");

  StoreSite other(GetParam());
  const auto second = other.open();
  beginSample(*second, journal);
  second->markTerminal(kRecordTransactionId, "manualActionRequired", "none");
  EXPECT_EQ(storeFailure([&] { second->requestRelaunch(kRecordTransactionId); }),
            "persistent transaction cannot request relaunch");
  EXPECT_EQ(storeFailure([&] { second->markCancelling("7c9e6679-7425-40de-944b-e07fc1f90ae7"); }),
            "persistent transaction is not cancellable");
  EXPECT_EQ(storeFailure([&] { second->markTerminal("7c9e6679-7425-40de-944b-e07fc1f90ae7", "rolledBack", "oldTarget"); }),
            "persistent transaction is unavailable");
  EXPECT_EQ(storeFailure([&] { second->readRecord("7C9E6679-7425-40DE-944B-E07FC1F90AE7"); }), "transaction ID is invalid");
}

TEST_P(TransactionStore, ResolverClaimsAreExclusiveAndSingleUseBetweenProcesses) {
  StoreSite site(GetParam());
  const auto store = site.open();
  beginSample(*store, sampleDirectoryJournal().toCanonicalJson());
  auto claimOf = [](pid_t pid, char nonce) {
    PersistentResolverClaimRecord c = sampleClaim();
    c.resolverProcessId = pid;
    c.resolverProcessStartIdentity = static_cast<std::int64_t>(transactions::captureOwnerProcessIdentity(pid));
    c.claimNonce = std::string(42, nonce) + "A";
    return c;
  };

  int go[2], results[2];
  ASSERT_EQ(::pipe(go), 0);
  ASSERT_EQ(::pipe(results), 0);
  std::vector<pid_t> resolvers;
  for (char nonce : {'b', 'c'}) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char byte;
      if (::read(go[0], &byte, 1) != 1) ::_exit(9);
      int decision = 9;
      try {
        decision = static_cast<int>(site.openWaiting()->claimResolver(claimOf(::getpid(), nonce)));
      } catch (const std::exception& error) {
        std::fprintf(stderr, "resolver failed: %s\n", error.what());
      }
      const char out[2] = {static_cast<char>('0' + decision), nonce};
      (void)!::write(results[1], out, 2);
      ::pause();  // stays alive as the holder until killed
      ::_exit(0);
    }
    resolvers.push_back(child);
  }
  ASSERT_EQ(::write(go[1], "gg", 2), 2);
  std::multiset<char> decisions;
  char winnerNonce = 0;
  for (int i = 0; i < 2; ++i) {
    char out[2];
    ASSERT_EQ(::read(results[0], out, 2), 2);
    decisions.insert(out[0]);
    if (out[0] == '0') winnerNonce = out[1];
  }
  EXPECT_EQ(decisions, (std::multiset<char>{'0', '1'}));
  const auto held = store->readResolverClaim(kRecordTransactionId);
  ASSERT_TRUE(held.has_value());
  EXPECT_EQ(held->claimNonce[0], winnerNonce);
  EXPECT_EQ(store->claimResolver(claimOf(::getpid(), 'd')), ResolverClaimDecision::heldByLiveResolver);

  for (const pid_t child : resolvers) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  for (int fd : {go[0], go[1], results[0], results[1]}) ::close(fd);
  // The holder is gone: the next claim takes over, an equal claim is a no-op.
  const PersistentResolverClaimRecord mine = claimOf(::getpid(), 'd');
  EXPECT_EQ(store->claimResolver(mine), ResolverClaimDecision::acquired);
  EXPECT_EQ(store->claimResolver(mine), ResolverClaimDecision::acquired);
  PersistentResolverClaimRecord otherNonce = mine;
  otherNonce.claimNonce = std::string(43, 'e');
  EXPECT_FALSE(store->consumeResolverClaim(otherNonce));
  EXPECT_TRUE(store->consumeResolverClaim(mine));
  EXPECT_FALSE(store->consumeResolverClaim(mine));
  EXPECT_EQ(store->claimResolver(mine), ResolverClaimDecision::consumed);
  EXPECT_EQ(site.open()->claimResolver(claimOf(::getpid(), 'f')), ResolverClaimDecision::consumed);
}

TEST_P(TransactionStore, ClaimLockIsWaitedForAtMostThirtySeconds) {
  StoreSite site(GetParam());
  const auto store = site.open();
  beginSample(*store, sampleDirectoryJournal().toCanonicalJson());
  PersistentResolverClaimRecord claim = sampleClaim();
  claim.resolverProcessId = ::getpid();
  claim.resolverProcessStartIdentity = static_cast<std::int64_t>(transactions::captureOwnerProcessIdentity(::getpid()));
  EXPECT_EQ(store->claimResolver(claim), ResolverClaimDecision::acquired);  // makes the lock file
  fs::path lockFile;
  for (const auto& entry : fs::recursive_directory_iterator(site.protectedDirectory().parent_path())) {
    if (entry.path().filename() == "resolver_claim.lock") lockFile = entry.path();
  }
  ASSERT_FALSE(lockFile.empty());
  int locked[2];
  ASSERT_EQ(::pipe(locked), 0);
  const pid_t child = ::fork();  // another process holds the lock
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int held = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (held < 0 || ::flock(held, LOCK_EX) != 0) ::_exit(1);
    (void)!::write(locked[1], "l", 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(locked[0], &byte, 1), 1);
  ::close(locked[0]);
  ::close(locked[1]);
  EXPECT_EQ(storeFailure([&] { store->claimResolver(claim); }), "persistent resolver claim mutex wait failed");
  EXPECT_EQ(site.clock.sleeps, 3000);
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_EQ(store->claimResolver(claim), ResolverClaimDecision::acquired);  // a dead holder released it
}

INSTANTIATE_TEST_SUITE_P(Backings, TransactionStore, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "portable" : "protected"; });

TEST(ProtectedTransactionStore, RefusesFilesOthersCouldWriteAndForeignRecords) {
  if (::geteuid() != 0) GTEST_SKIP() << "the protected store is root's";
  StoreSite site(false);
  EXPECT_EQ(site.open(std::nullopt, false)->readRecord(kRecordTransactionId), std::nullopt);
  EXPECT_FALSE(fs::exists(site.transactions()));
  const auto store = site.open();
  beginSample(*store, sampleDirectoryJournal().toCanonicalJson());
  const fs::path folder = site.transactions() / kRecordTransactionId;
  const fs::path record = folder / "record.json";

  EXPECT_EQ(storeFailure([&] { site.open(0u); }), "persistent index is writable by the named-pipe caller");
  EXPECT_NO_THROW(site.open(1000u)->readRecord(kRecordTransactionId));

  struct Case {
    fs::path path;
    std::function<void()> spoil;
    std::function<void()> mend;
    const char* message;
  };
  const Case cases[] = {
      {record, [&] { ::chown(record.c_str(), 4242, 4242); }, [&] { ::chown(record.c_str(), 0, 0); },
       "persistent index owner or DACL protection is invalid"},
      {record, [&] { ::chmod(record.c_str(), 0620); }, [&] { ::chmod(record.c_str(), 0600); },
       "persistent index DACL grants untrusted write authority"},
      {folder, [&] { ::chmod(folder.c_str(), 0703); }, [&] { ::chmod(folder.c_str(), 0700); },
       "persistent index DACL grants untrusted write authority"},
      {site.transactions(), [&] { ::chown(site.transactions().c_str(), 4242, 0); },
       [&] { ::chown(site.transactions().c_str(), 0, 0); }, "persistent index owner or DACL protection is invalid"},
      {record, [&] { ::chmod(record.c_str(), 0400); }, [&] { ::chmod(record.c_str(), 0600); },
       "persistent index trusted principals lack full control"},
  };
  for (const Case& c : cases) {
    c.spoil();
    EXPECT_EQ(storeFailure([&] { site.open()->readRecord(kRecordTransactionId); }), c.message) << c.path;
    c.mend();
  }
  if (addForeignAclEntry(record)) {
    EXPECT_EQ(storeFailure([&] { store->readRecord(kRecordTransactionId); }),
              "persistent index DACL grants untrusted write authority");
  }
}

TEST(ProtectedTransactionStore, ReadsOnlyRecordsOfItsOwnPolicyAndBuild) {
  if (::geteuid() != 0) GTEST_SKIP() << "the protected store is root's";
  StoreSite site(false);
  const auto store = site.open();
  beginSample(*store, sampleDirectoryJournal().toCanonicalJson());
  FakeClaimClock clock;
  HelperPolicy otherPolicy = storePolicy(false);
  otherPolicy.policyId = "other";
  HelperPolicy otherBuild = storePolicy(false);
  otherBuild.helperEndpointIdentitySha256 = std::string(64, 'b');
  EXPECT_EQ(storeFailure([&] {
              WindowsPersistentTransactionStore(otherPolicy, std::nullopt, false, site.protectedDirectory(), clock)
                  .readRecord(kRecordTransactionId);
            }),
            "persistent transaction index binding changed");
  EXPECT_EQ(storeFailure([&] {
              WindowsPersistentTransactionStore(otherBuild, std::nullopt, false, site.protectedDirectory(), clock)
                  .readRecord(kRecordTransactionId);
            }),
            "persistent transaction helper endpoint binding changed");

  // A legacy record is upgraded to schema 4 by its next change.
  PersistentTransactionRecord legacy = *store->readRecord(kRecordTransactionId);
  legacy.schemaVersion = 3;
  std::ofstream(site.transactions() / kRecordTransactionId / "record.json", std::ios::trunc)
      << writePersistentTransactionRecord(legacy);
  EXPECT_EQ(store->readRecord(kRecordTransactionId)->schemaVersion, 3);
  store->markCancelling(kRecordTransactionId);
  EXPECT_EQ(store->readRecord(kRecordTransactionId)->schemaVersion, 4);

  // An installer transaction without relaunch keeps "notRequested" through the commit.
  StoreSite inno(false);
  const auto innoStore = inno.open();
  innoStore->beginPreparing(kRecordTransactionId, "windowsInno", "/opt/tarvik/app", sampleInnoJournal(false).write(), 4242,
                            77, 5151, 88, kNonce);
  innoStore->markPrepared(kRecordTransactionId, sampleInnoJournal(false).write());
  innoStore->markCommitAccepted(kRecordTransactionId);
  EXPECT_EQ(innoStore->readRecord(kRecordTransactionId)->relaunchState, "notRequested");
  EXPECT_EQ(storeFailure([&] { innoStore->requestRelaunch(kRecordTransactionId); }),
            "persistent transaction relaunch binding is invalid");
}

TEST(ProtectedTransactionStore, AWriteCutShortLeavesTheLastRecordAndTheNextWriteGoesOn) {
  if (::geteuid() != 0) GTEST_SKIP() << "the protected store is root's";
  // A write is a flushed temporary file renamed over the record: a crash leaves the old
  // record beside a partial or complete temporary file, or the new record.
  StoreSite site(false);
  const auto store = site.open();
  beginSample(*store, sampleDirectoryJournal().toCanonicalJson());
  const fs::path folder = site.transactions() / kRecordTransactionId;
  PersistentTransactionRecord next = *store->readRecord(kRecordTransactionId);
  next.recordState = "cancelling";
  const std::string nextText = writePersistentTransactionRecord(next);
  for (const std::string& leftover : {nextText.substr(0, nextText.size() / 2), nextText, std::string()}) {
    {
      std::ofstream tmp(folder / "record.json.tmp", std::ios::trunc);
      tmp << leftover;
    }
    ::chmod((folder / "record.json.tmp").c_str(), 0600);
    EXPECT_EQ(store->readRecord(kRecordTransactionId)->recordState, "preparing");
  }
  store->markCancelling(kRecordTransactionId);
  EXPECT_FALSE(fs::exists(folder / "record.json.tmp"));
  EXPECT_EQ(site.open(std::nullopt, false)->readRecord(kRecordTransactionId)->recordState, "cancelling");
}

TEST(TransactionDecisions, InnoRecoveryAndRelaunchDisposition) {
  struct Case {
    const char* state;
    bool manual, desired, previous;
    int want;
  };
  const Case cases[] = {
      {"commitAccepted", true, true, false, 0},  {"commitAccepted", false, true, true, 3},
      {"commitAccepted", false, false, false, 3}, {"commitAccepted", false, true, false, 1},
      {"completedCleanupPending", false, true, false, 3}, {"prepared", false, true, false, 3},
      {"prepared", false, false, true, 2},        {"cancelling", false, false, true, 2},
      {"rolledBackCleanupPending", false, false, true, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(classifyInnoRecovery(c.state, c.manual, c.desired, c.previous), c.want) << c.state;
  }
  EXPECT_EQ(relaunchDisposition("notRequested"), 0);
  EXPECT_EQ(relaunchDisposition("launchPending"), 1);
  EXPECT_EQ(relaunchDisposition("launched"), 2);
  EXPECT_EQ(relaunchDisposition("launchAttempting"), 3);
  EXPECT_EQ(relaunchDisposition("launchFailed"), 3);
  EXPECT_EQ(storeFailure([] { relaunchDisposition("later"); }), "persistent terminal relaunch state is invalid");
}

}  // namespace store_test
}  // namespace ferrow::recovery
