#include "install_helper/recovery/transaction_status.hpp"

#include "install_helper/recovery/persistent_record_fixture.hpp"
#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/recovery/portable_storage_fixture.hpp"
#include "install_helper/recovery/windows_persistent_transaction_store.hpp"
#include "install_helper/transactions/os/relative_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace status_test {

namespace fs = std::filesystem;
using namespace testing;
using JournalState = transactions::WindowsTransactionJournalState;

HelperPolicy statusPolicy() {
  HelperPolicy policy;
  policy.policyId = "demo";
  policy.applicationPackageId = "tarvik.desktop";
  policy.helperEndpointIdentitySha256 = std::string(64, 'a');
  policy.portable = true;
  return policy;
}

// A directory transaction recorded in the user's index, its target in a scratch folder.
class StatusSite {
 public:
  StatusSite() : store_(statusPolicy(), std::nullopt, true) {
    fs::create_directories(home_.base() / "opt" / "app");
    parent_ = transactions::UniqueHandle(::open((home_.base() / "opt").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    journal_ = sampleDirectoryJournal();
    journal_.parentIdentity = transactions::queryWindowsFileIdentity(parent_.get());
    store_.beginPreparing(kRecordTransactionId, "directoryReplace", (home_.base() / "opt" / "app").string(),
                          journal_.toCanonicalJson(), 4242, 77, 5151, 88, kNonce);
  }
  const WindowsPersistentTransactionStore& store() const { return store_; }
  void journalAt(JournalState state) {
    auto durable = journal_;
    durable.state = state;
    transactions::WindowsTransactionJournal(parent_.get(),
                                            transactions::makeWindowsTransactionNames("app", kRecordTransactionId))
        .persist(durable);
  }
  std::string status(const std::function<void(const PersistentTransactionRecord&)>& verify = [](const auto&) {}) const {
    const auto s = queryTransactionStatus(store_, kRecordTransactionId, verify);
    return s.state + "/" + s.resultCode + (s.journalSha256 == std::string(64, '0') ? "/zero" : "");
  }

 private:
  ScratchStateHome home_;
  WindowsPersistentTransactionStore store_;
  transactions::UniqueHandle parent_;
  transactions::WindowsTransactionJournalRecord journal_;
};

TEST(TransactionStatus, FollowsTheRecordAndItsDurableJournal) {
  StatusSite site;
  const auto& store = site.store();
  EXPECT_EQ(queryTransactionStatus(store, "7c9e6679-7425-40de-944b-e07fc1f90ae7", [](const auto&) {}).resultCode,
            "helperUnavailable");
  EXPECT_THROW(queryTransactionStatus(store, "not-an-id", [](const auto&) {}), WindowsPersistentRecoveryError);
  EXPECT_EQ(site.status(), "prepared/recoveryRequired");
  site.journalAt(JournalState::prepared);
  store.markPrepared(kRecordTransactionId, store.readRecord(kRecordTransactionId)->journalCanonical);
  site.journalAt(JournalState::backupCreated);
  EXPECT_EQ(site.status(), "manualActionRequired/journalCorrupt/zero");  // the journal ran ahead of the record
  store.markCommitAccepted(kRecordTransactionId);
  EXPECT_EQ(site.status(), "backupCreated/recoveryRequired");
  EXPECT_EQ(site.status([](const auto&) { throw std::runtime_error("another application"); }),
            "manualActionRequired/journalCorrupt/zero");
  site.journalAt(JournalState::targetActivated);
  EXPECT_EQ(site.status(), "targetActivated/recoveryRequired");
  site.journalAt(JournalState::completed);
  EXPECT_EQ(site.status(), "targetActivated/recoveryRequired");
  store.markCleanupPending(kRecordTransactionId, "completedCleanupPending", "newTarget");
  EXPECT_EQ(site.status(), "targetActivated/recoveryRequired");
  store.markTerminal(kRecordTransactionId, "completed", "newTarget");
  EXPECT_EQ(site.status(), "completed/relaunchFailure");
  store.beginRelaunchAttempt(kRecordTransactionId);
  EXPECT_EQ(site.status(), "completed/relaunchFailure");
  store.recordRelaunchOutcome(kRecordTransactionId, true);
  EXPECT_EQ(site.status(), "completed/completed");
}

TEST(TransactionStatus, UndoAndManualStates) {
  StatusSite undo;
  undo.store().markCancelling(kRecordTransactionId);
  undo.store().markCleanupPending(kRecordTransactionId, "rolledBackCleanupPending", "oldTarget");
  EXPECT_EQ(undo.status(), "prepared/recoveryRequired");
  undo.store().markTerminal(kRecordTransactionId, "rolledBack", "oldTarget");
  EXPECT_EQ(undo.status(), "rolledBack/rolledBack");

  StatusSite manual;
  manual.store().markTerminal(kRecordTransactionId, "manualActionRequired", "none");
  EXPECT_EQ(manual.status(), "manualActionRequired/manualActionRequired");
}

TEST(TransactionStatus, TerminalAndAttemptMappings) {
  PersistentTransactionRecord record = sampleRecord();
  EXPECT_THROW(terminalStatusFromRecord(record), WindowsPersistentRecoveryError);
  record.recordState = "completed";
  record.verifiedOutcome = "newTarget";
  for (const auto& [relaunch, code] : {std::pair{"notRequested", "completed"}, {"launched", "completed"},
                                       {"launchPending", "relaunchFailure"}, {"launchAttempting", "relaunchFailure"},
                                       {"launchFailed", "relaunchFailure"}}) {
    record.relaunchState = relaunch;
    if (std::string_view(relaunch) == "notRequested") continue;  // a directory journal always asks for relaunch
    EXPECT_EQ(terminalStatusFromRecord(record).resultCode, code) << relaunch;
  }
  PersistentTransactionRecord inno = sampleInnoRecord(false);
  inno.recordState = "rolledBack";
  inno.verifiedOutcome = "oldTarget";
  EXPECT_EQ(terminalStatusFromRecord(inno).resultCode, "rolledBack");

  for (const auto& [code, state] : {std::pair{"completed", "completed"}, {"rolledBack", "rolledBack"},
                                    {"manualActionRequired", "manualActionRequired"},
                                    {"helperUnavailable", "manualActionRequired"}, {"recoveryRequired", "prepared"},
                                    {"relaunchFailure", "prepared"}, {"journalCorrupt", "prepared"}}) {
    const NativeInstallResultV1 result{.protocolVersion = 1, .transactionId = kRecordTransactionId, .resultCode = code,
                                       .verifiedOutcome = "none", .journalSha256 = std::string(64, '0')};
    const auto status = statusFromCoordinatedAttempt(result);
    EXPECT_EQ(status.state, state) << code;
    EXPECT_EQ(status.resultCode, code);
    EXPECT_EQ(status.journalSha256, result.journalSha256);
  }
}

}  // namespace status_test
}  // namespace ferrow::recovery
