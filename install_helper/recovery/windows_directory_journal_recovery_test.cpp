#include "install_helper/recovery/windows_directory_journal_recovery.hpp"

#include "install_helper/transactions/directory_transaction_fixture.hpp"

#include <sys/file.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace journal_recovery_test {

using namespace ferrow::transactions;
using namespace ferrow::transactions::testing;
using Result = WindowsDirectoryJournalRecoveryResult;

// The points a full prepare, acceptCommit and commit reach, in order.
const std::vector<int> kFullRunPoints{0,  17, 18, 19, 20, 21, 1,  2,  3,  4,  0,  17, 18, 19, 20, 21, 1,  5,  6,  7, 8, 17,
                                      18, 19, 20, 21, 9,  10, 11, 12, 13, 17, 18, 19, 20, 21, 14, 15, 17, 18, 19, 20, 21, 16};

int occurrenceOf(int point, int nth = 1) {
  for (std::size_t i = 0; i < kFullRunPoints.size(); ++i) {
    if (kFullRunPoints[i] == point && --nth == 0) return static_cast<int>(i) + 1;
  }
  return -1;
}

class JournalRecovery : public ::testing::Test {
 protected:
  fs::path acceptedMarker() const { return site_.base / "accepted"; }
  fs::path callbackLog() const { return site_.base / "callbacks"; }

  /// Runs prepare, acceptCommit and commit in a child that dies at the given occurrence of
  /// a fault point (never for -1); true when the commit had been accepted.
  bool runTransactionUntil(int occurrence) {
    fs::remove(acceptedMarker());
    const std::string out = inForkedChild([&] {
      SealPayloadVerifier verifier;
      FaultAtOccurrence injector(occurrence);
      auto tx = site_.transaction(verifier, &injector);
      tx->prepare();
      tx->acceptCommit();
      writeTextFile(acceptedMarker(), "yes");
      tx->commit();
      return std::string("done");
    });
    EXPECT_TRUE(out == "died" || (occurrence < 0 && out == "done")) << out;
    return fs::exists(acceptedMarker());
  }

  /// One recovery in a fresh process; "died" when it stopped at `occurrence`.
  std::string recoverInChild(bool commitAccepted, int occurrence = -1) {
    return inForkedChild([&] {
      SealPayloadVerifier verifier;
      Win32ProcessLivenessChecker liveness;
      FaultAtOccurrence injector(occurrence);
      auto log = [this](const std::string& line) {
        std::ofstream(callbackLog(), std::ios::app) << line << "\n";
      };
      WindowsDirectoryJournalRecovery engine(
          site_.target().string(), kTransactionId, site_.newIdentity, verifier, liveness, commitAccepted,
          [&](int direction) { log("pending:" + std::to_string(direction)); },
          [&](int direction) { log("terminal:" + std::to_string(direction)); }, [&] { log("before"); }, false,
          &injector);
      const Result result = engine.recover();
      std::string points;
      for (int p : injector.reached) points += std::to_string(p) + " ";
      writeTextFile(site_.base / "points", points);
      return std::string(recoveryResultText(result));
    });
  }

  void expectNewTreeAlone(const std::string& context) {
    EXPECT_EQ(namesIn(site_.apps), (std::vector<std::string>{"app"})) << context;
    EXPECT_EQ(treeContents(site_.target()), site_.newTree) << context;
  }
  void expectOldTreeAndStage(const std::string& context) {
    EXPECT_EQ(namesIn(site_.apps), (std::vector<std::string>{"app", "stage"})) << context;
    EXPECT_EQ(treeContents(site_.target()), site_.oldTree) << context;
    EXPECT_EQ(treeContents(site_.stage()), site_.newTree) << context;
  }

  struct Site : TransactionSite {
    ExpectedPayloadIdentity newIdentity = stageIdentity();
  } site_;
  WindowsTransactionNames names_ = makeWindowsTransactionNames("app", kTransactionId);
};

TEST_F(JournalRecovery, ACompletedJournalBesideTheNewTargetOnlyLosesJournalAndLock) {
  ASSERT_TRUE(runTransactionUntil(occurrenceOf(16)));
  fs::remove_all(site_.apps / names_.backupName);
  EXPECT_EQ(recoverInChild(true), "completed");
  expectNewTreeAlone("completed");
  EXPECT_EQ(readTextFile(callbackLog()), "before\npending:0\nterminal:0\n");
}

TEST_F(JournalRecovery, AnAcceptedCommitWithTheStageInPlaceRunsTheWholeWayForward) {
  runTransactionUntil(occurrenceOf(2));  // the journal is written, the stage not moved yet
  EXPECT_EQ(recoverInChild(true), "completed");
  expectNewTreeAlone("forward");
  // The journal's writes of backupCreated, targetActivated and completed, in that order.
  const std::string points = readTextFile(site_.base / "points");
  const std::size_t b = points.find("8 17"), t = points.find("13 17"), c = points.find("15 17");
  EXPECT_TRUE(b != std::string::npos && t != std::string::npos && c != std::string::npos && b < t && t < c) << points;
}

TEST_F(JournalRecovery, AnUncommittedTransactionWithTheStageInPlaceRollsBackWithoutARename) {
  runTransactionUntil(occurrenceOf(1));
  struct stat before {};
  ::stat(site_.stage().c_str(), &before);
  EXPECT_EQ(recoverInChild(false), "rolledBack");
  expectOldTreeAndStage("rolled back");
  struct stat after {};
  ::stat(site_.stage().c_str(), &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(readTextFile(callbackLog()), "before\npending:1\nterminal:1\n");
}

TEST_F(JournalRecovery, TopologiesTheJournalDoesNotAllowNeedManualAction) {
  struct Case {
    const char* name;
    int point;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"activated target without its backup", 14, [&] { fs::remove_all(site_.apps / names_.backupName); }},
      {"stage beside prepared", 4, [&] { fs::create_directories(site_.stage()); }},
      {"target, prepared and backup", 7, [&] { fs::create_directories(site_.target()); }},
      {"a lock of another transaction", 4, [&] { writeTextFile(site_.apps / names_.lockName, kOtherTransactionId); }},
      {"a prepared payload changed by one byte", 4,
       [&] { writeTextFile(site_.apps / names_.preparedName / "bin" / "tarvik", "new tarviK\n"); }},
  };
  for (const Case& c : cases) {
    site_.reset();
    fs::remove(callbackLog());
    runTransactionUntil(occurrenceOf(c.point));
    c.change();
    const auto names = namesIn(site_.apps);
    const auto target = treeContents(site_.target());
    EXPECT_EQ(recoverInChild(true), "manualActionRequired") << c.name;
    // Nothing moved: every entry, the journal and the lock stay where they were.
    EXPECT_EQ(namesIn(site_.apps), names) << c.name;
    EXPECT_EQ(treeContents(site_.target()), target) << c.name;
    EXPECT_FALSE(fs::exists(callbackLog()) && readTextFile(callbackLog()).find("pending") != std::string::npos) << c.name;
  }
}

TEST_F(JournalRecovery, AHeldLockOrALiveOwnerMeansTryAgainLater) {
  runTransactionUntil(occurrenceOf(4));
  const auto names = namesIn(site_.apps);
  {
    const UniqueHandle held(::open((site_.apps / names_.lockName).c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(recoverInChild(true), "recoveryRequired");
  }
  EXPECT_EQ(namesIn(site_.apps), names);

  site_.reset();
  {
    // This process owns the journal and still runs, though it no longer holds the lock.
    SealPayloadVerifier verifier;
    auto tx = site_.transaction(verifier);
    tx->prepare();
  }
  EXPECT_EQ(recoverInChild(true), "recoveryRequired");
  EXPECT_TRUE(fs::exists(site_.apps / names_.journalName));
}

TEST_F(JournalRecovery, WithoutAJournalOnlyALoneLockIsRemoved) {
  EXPECT_EQ(recoverInChild(true), "journalAbsent");
  expectOldTreeAndStage("nothing at all");
  writeTextFile(site_.apps / names_.lockName, kTransactionId);
  EXPECT_EQ(recoverInChild(true), "journalAbsent");
  expectOldTreeAndStage("lone lock");
  // A lock beside a prepared tree is not a lone lock.
  writeTextFile(site_.apps / names_.lockName, kTransactionId);
  fs::create_directories(site_.apps / names_.preparedName);
  EXPECT_EQ(recoverInChild(true), "manualActionRequired");
}

// Dies at every fault point of prepare, acceptCommit and commit in turn; a recovery in a
// fresh process then finishes forward when the commit had been accepted and back otherwise,
// leaving exactly one tree set and no name of the transaction.
TEST_F(JournalRecovery, ACrashAtAnyPointIsFinishedOrUndone) {
  int covered = 0;
  for (int occurrence = 1; occurrence <= static_cast<int>(kFullRunPoints.size()); ++occurrence) {
    site_.reset();
    const bool accepted = runTransactionUntil(occurrence);
    const std::string context = "occurrence " + std::to_string(occurrence) + " (point " +
                                std::to_string(kFullRunPoints[static_cast<std::size_t>(occurrence) - 1]) + ")";
    // Before the journal's candidate holds a whole record there is nothing to undo.
    const std::string want = occurrence <= 3 ? "journalAbsent" : accepted ? "completed" : "rolledBack";
    EXPECT_EQ(recoverInChild(accepted), want) << context;
    if (accepted) {
      expectNewTreeAlone(context);
    } else {
      expectOldTreeAndStage(context);
    }
    ++covered;
  }
  EXPECT_EQ(covered, 44);
}

// The same, with a second crash at every point the recovery itself reaches, after a first
// crash in each distinct state the transaction can leave: a whole journal candidate not yet
// renamed, the stage in place, the stage prepared before and after the acceptance, the
// target moved aside before and after its journal write, the new target before and after
// each remaining write, and a candidate of the next state.
TEST_F(JournalRecovery, ACrashDuringRecoveryIsFinishedByTheNextOne) {
  int covered = 0;
  const int firstCrashes[] = {occurrenceOf(20), occurrenceOf(1), occurrenceOf(4), occurrenceOf(1, 2),
                              occurrenceOf(7), occurrenceOf(9), occurrenceOf(19, 3), occurrenceOf(12),
                              occurrenceOf(14), occurrenceOf(16)};
  for (int occurrence : firstCrashes) {
    for (int second = 1;; ++second) {
      site_.reset();
      const bool accepted = runTransactionUntil(occurrence);
      const std::string context = "occurrence " + std::to_string(occurrence) + ", recovery point " + std::to_string(second);
      const std::string first = recoverInChild(accepted, second);
      if (first != "died") {
        EXPECT_EQ(first, accepted ? "completed" : "rolledBack") << context;
        break;
      }
      ++covered;
      const std::string next = recoverInChild(accepted);
      // A recovery that died after removing the journal leaves at most the lock.
      EXPECT_TRUE(next == (accepted ? "completed" : "rolledBack") || next == "journalAbsent") << context << ": " << next;
      if (accepted) {
        expectNewTreeAlone(context);
      } else {
        expectOldTreeAndStage(context);
      }
    }
  }
  std::cout << "second crash points covered: " << covered << "\n";
  EXPECT_GT(covered, 0);
}

}  // namespace journal_recovery_test
}  // namespace ferrow::recovery
