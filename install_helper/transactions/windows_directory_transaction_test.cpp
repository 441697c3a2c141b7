#include "install_helper/transactions/windows_directory_transaction.hpp"

#include "install_helper/transactions/archive_restage.hpp"
#include "install_helper/transactions/directory_transaction_fixture.hpp"
#include "install_helper/transactions/process_start_identity.hpp"

#include <sys/file.h>

#include <gtest/gtest.h>

namespace ferrow::transactions {
namespace directory_transaction_test {

using namespace ferrow::transactions::testing;
using Kind = WindowsFileTransactionErrorKind;

struct Failure {
  int kind = -1;
  std::string message;
  bool operator==(const Failure&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Failure& f) { return out << f.kind << " " << f.message; }

Failure failureOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const WindowsFileTransactionError& error) {
    return {static_cast<int>(error.kind()), error.what()};
  } catch (const std::exception& error) {
    return {-2, error.what()};
  }
  return {};
}

class DirectoryTransaction : public ::testing::Test {
 protected:
  TransactionSite site_;
  SealPayloadVerifier verifier_;
  WindowsTransactionNames names_ = makeWindowsTransactionNames("app", kTransactionId);
};

TEST_F(DirectoryTransaction, CommitSwapsTheTreesAndLeavesNothingBehind) {
  std::vector<std::string> order;
  WindowsTransactionCompletionCallbacks callbacks{
      .beforeCommitLockRelease = [&] { order.push_back(fs::exists(site_.apps / names_.lockName) ? "before:locked" : "before:free"); },
      .afterCommitLockRelease = [&] { order.push_back(fs::exists(site_.apps / names_.lockName) ? "after:locked" : "after:free"); },
      .beforeCancelLockRelease = nullptr,
      .afterCancelLockRelease = nullptr,
  };
  auto tx = site_.transaction(verifier_, nullptr, callbacks);
  const std::string initial = tx->initialJournalSnapshot();
  tx->prepare();
  EXPECT_EQ(failureOf([&] { tx->initialJournalSnapshot(); }), (Failure{0, "initial journal snapshot is unavailable"}));
  EXPECT_EQ(namesIn(site_.apps), (std::vector<std::string>{names_.journalName, names_.preparedName, names_.lockName, "app"}));
  EXPECT_EQ(readTextFile(site_.apps / names_.lockName), kTransactionId);
  EXPECT_EQ(parseWindowsTransactionJournal(readTextFile(site_.apps / names_.journalName)).toCanonicalJson(), initial);
  tx->acceptCommit();
  EXPECT_EQ(tx->commit(), 0);
  EXPECT_EQ(namesIn(site_.apps), (std::vector<std::string>{"app"}));
  EXPECT_EQ(treeContents(site_.target()), site_.newTree);
  EXPECT_EQ(order, (std::vector<std::string>{"before:locked", "after:free"}));
  EXPECT_NO_THROW(tx->preparedJournalSnapshot());
  tx.reset();
  EXPECT_EQ(namesIn(site_.apps), (std::vector<std::string>{"app"}));
}

TEST_F(DirectoryTransaction, CancelReturnsTheStageAndReleasesTheTarget) {
  auto tx = site_.transaction(verifier_);
  tx->prepare();
  tx->cancel();
  EXPECT_EQ(namesIn(site_.apps), (std::vector<std::string>{"app", "stage"}));
  EXPECT_EQ(treeContents(site_.target()), site_.oldTree);
  EXPECT_EQ(treeContents(site_.stage()), site_.newTree);
  EXPECT_EQ(failureOf([&] { tx->preparedJournalSnapshot(); }), (Failure{0, "prepared journal is unavailable"}));
}

TEST_F(DirectoryTransaction, RefusesCallsOutOfOrder) {
  const Failure twice{0, "transaction cannot be prepared twice"};
  const Failure accept{0, "transaction cannot accept commit in its current state"};
  const Failure commit{0, "transaction is not prepared for commit"};
  const Failure cancel{0, "transaction is not a cancellable prepared transaction"};
  {
    auto tx = site_.transaction(verifier_);
    EXPECT_EQ(failureOf([&] { tx->acceptCommit(); }), accept);
    EXPECT_EQ(failureOf([&] { tx->commit(); }), commit);
    EXPECT_EQ(failureOf([&] { tx->cancel(); }), cancel);
    tx->prepare();
    EXPECT_EQ(failureOf([&] { tx->prepare(); }), twice);
    tx->acceptCommit();
    EXPECT_EQ(failureOf([&] { tx->acceptCommit(); }), accept);
    tx->commit();
    EXPECT_EQ(failureOf([&] { tx->cancel(); }), cancel);
    EXPECT_EQ(failureOf([&] { tx->commit(); }), commit);
    EXPECT_EQ(failureOf([&] { tx->prepare(); }), twice);
  }
  site_.reset();
  {
    auto tx = site_.transaction(verifier_);
    tx->prepare();
    tx->cancel();
    EXPECT_EQ(failureOf([&] { tx->commit(); }), commit);
    EXPECT_EQ(failureOf([&] { tx->acceptCommit(); }), accept);
  }
  site_.reset();
  {
    // Commit does not need a preceding acceptCommit.
    auto tx = site_.transaction(verifier_);
    tx->prepare();
    EXPECT_EQ(tx->commit(), 0);
    EXPECT_EQ(treeContents(site_.target()), site_.newTree);
  }
}

TEST_F(DirectoryTransaction, ConstructionRefusesBadStagesAndLeftovers) {
  fs::create_directories(site_.base / "elsewhere" / "stage");
  const UniqueHandle parent(::open(site_.apps.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const UniqueHandle root(::open(site_.stage().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  auto build = [&](const std::string& stagePath, int parentFd, int rootFd) {
    WindowsDirectoryTransaction tx(site_.target().string(), stagePath, kTransactionId, ::getpid(),
                                   site_.stageIdentity(), verifier_, parentFd, rootFd, nullptr, {}, std::nullopt,
                                   nullptr, nullptr);
  };
  const Failure rejected{0, "alternateDataStreamRejected"};
  EXPECT_EQ(failureOf([&] { build((site_.base / "elsewhere" / "stage").string(), parent.get(), root.get()); }), rejected);
  EXPECT_EQ(failureOf([&] { build(site_.target().string(), parent.get(), root.get()); }), rejected);
  EXPECT_EQ(failureOf([&] { build((site_.apps / "st:age").string(), parent.get(), root.get()); }), rejected);
  EXPECT_EQ(failureOf([&] { build(site_.apps.string() + "/", parent.get(), root.get()); }), rejected);
  EXPECT_EQ(failureOf([&] { build(site_.stage().string(), -1, root.get()); }),
            (Failure{0, "pinned target parent is invalid"}));
  EXPECT_EQ(failureOf([&] { build(site_.stage().string(), parent.get(), -1); }),
            (Failure{0, "pinned stage root is invalid"}));

  // A root that is not what the stage name names.
  const UniqueHandle otherRoot(::open((site_.base / "elsewhere" / "stage").c_str(), O_RDONLY | O_DIRECTORY));
  EXPECT_EQ(failureOf([&] { build(site_.stage().string(), parent.get(), otherRoot.get()); }),
            (Failure{2, "pinned stage locator does not name the retained root"}));

  // A leftover derived name of this transaction is a collision; another lock is not (yet).
  fs::create_directories(site_.apps / names_.preparedName);
  EXPECT_EQ(failureOf([&] { build(site_.stage().string(), parent.get(), root.get()); }),
            (Failure{6, "derived transaction artifact already exists"}));
  fs::remove(site_.apps / names_.preparedName);
  writeTextFile(site_.apps / names_.lockName, kOtherTransactionId);
  EXPECT_EQ(failureOf([&] { build(site_.stage().string(), parent.get(), root.get()); }), Failure{});

  // A stage that does not prove the expected payload.
  writeTextFile(site_.stage() / "extra.txt", "x");
  EXPECT_EQ(failureOf([&] {
              WindowsDirectoryTransaction tx(site_.target().string(), site_.stage().string(), kTransactionId,
                                             ::getpid(), basePayloadIdentity(), verifier_, parent.get(), root.get(),
                                             nullptr, {}, std::nullopt, nullptr, nullptr);
            }),
            (Failure{3, "payload identity changed"}));
}

TEST_F(DirectoryTransaction, AHeldTargetRefusesASecondTransaction) {
  fs::create_directories(site_.apps / "stage2");
  writeTextFile(site_.apps / "stage2" / "bin" / "tarvik", "newer\n");
  auto first = site_.transaction(verifier_);
  first->prepare();
  SealPayloadVerifier secondVerifier;
  auto second = site_.transaction(secondVerifier, nullptr, {}, kOtherTransactionId, "stage2");
  const Failure failure = failureOf([&] { second->prepare(); });
  EXPECT_EQ(failure, (Failure{8, "exclusive target lock acquisition failed: handle-relative rename failed (system error 17)"}));
  const WindowsTransactionNames other = makeWindowsTransactionNames("app", kOtherTransactionId);
  EXPECT_FALSE(fs::exists(site_.apps / other.lockNextName));
  EXPECT_EQ(readTextFile(site_.apps / names_.lockName), kTransactionId);
  second.reset();
  EXPECT_TRUE(fs::exists(site_.apps / names_.lockName));
}

TEST_F(DirectoryTransaction, ATargetReplacedBeforeCommitMovesNothing) {
  auto tx = site_.transaction(verifier_);
  tx->prepare();
  fs::rename(site_.target(), site_.base / "moved-away");
  writeTextFile(site_.target() / "impostor", "x");
  EXPECT_EQ(failureOf([&] { tx->commit(); }), (Failure{4, "target identity changed before mutation"}));
  EXPECT_EQ(namesIn(site_.apps), (std::vector<std::string>{names_.journalName, names_.preparedName, names_.lockName, "app"}));
  EXPECT_EQ(treeContents(site_.target()), (std::map<std::string, std::string>{{"impostor", "x"}}));
}

TEST_F(DirectoryTransaction, DisposalKeepsTheLockOnlyWhileAJournalExists) {
  {
    auto tx = site_.transaction(verifier_);
    tx->prepare();
  }
  // Prepared and destroyed: journal, prepared tree and lock stay for the recovery.
  EXPECT_EQ(namesIn(site_.apps), (std::vector<std::string>{names_.journalName, names_.preparedName, names_.lockName, "app"}));
  EXPECT_EQ(parseWindowsTransactionJournal(readTextFile(site_.apps / names_.journalName)).state,
            WindowsTransactionJournalState::prepared);

  site_.reset();
  {
    // Failing at the journal's first point, before any journal byte: the lock goes.
    FaultAtOccurrence throwing(1, FaultAtOccurrence::Action::throwError);
    auto tx = site_.transaction(verifier_, &throwing);
    EXPECT_EQ(failureOf([&] { tx->prepare(); }).message, "injected fault");
    EXPECT_TRUE(fs::exists(site_.apps / names_.lockName));
  }
  EXPECT_EQ(namesIn(site_.apps), (std::vector<std::string>{"app", "stage"}));

  site_.reset();
  {
    // Failing inside the first journal write, with its candidate on disk: the lock stays.
    FaultAtOccurrence throwing(3, FaultAtOccurrence::Action::throwError);
    auto tx = site_.transaction(verifier_, &throwing);
    EXPECT_EQ(failureOf([&] { tx->prepare(); }).message, "injected fault");
  }
  EXPECT_TRUE(fs::exists(site_.apps / names_.lockName));
  EXPECT_TRUE(fs::exists(site_.apps / names_.journalNextName));
}

TEST_F(DirectoryTransaction, ReachesTheFaultPointsInOrder) {
  FaultAtOccurrence recording(-1);
  auto tx = site_.transaction(verifier_, &recording);
  tx->prepare();
  tx->acceptCommit();
  tx->commit();
  const std::vector<int> want{0,  17, 18, 19, 20, 21, 1,  2,  3,  4,  0,  17, 18, 19, 20, 21, 1,  5,  6,  7, 8, 17,
                              18, 19, 20, 21, 9,  10, 11, 12, 13, 17, 18, 19, 20, 21, 14, 15, 17, 18, 19, 20, 21, 16};
  EXPECT_EQ(recording.reached, want);
}

TEST(RestageAccessors, RefuseAnAbsentResultOrAuthority) {
  const std::unique_ptr<ArchiveRestageResult> none;
  EXPECT_EQ(failureOf([&] { restageResultPath(none); }).message, "archive restage result is empty");
  EXPECT_EQ(failureOf([&] { restageParentAuthority(none); }).message, "archive restage parent authority is empty");
  EXPECT_EQ(failureOf([&] { restageRootAuthority(none); }).message, "archive restage root authority is empty");
  EXPECT_EQ(failureOf([&] { restagePayloadSealDigest(none); }).message, "archive restage result is empty");
  EXPECT_EQ(failureOf([&] { restagePayloadInventory(none); }).message, "archive restage result is empty");
  auto result = std::make_unique<ArchiveRestageResult>();
  result->armed = false;
  result->rootPath = "/opt/.stage";
  result->sealSha256 = std::string(64, 'a');
  result->parent = UniqueHandle(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  EXPECT_EQ(restageResultPath(result), "/opt/.stage");
  EXPECT_EQ(restageParentAuthority(result), result->parent.get());
  EXPECT_EQ(failureOf([&] { restageRootAuthority(result); }).message, "archive restage root authority is empty");
  EXPECT_EQ(restagePayloadSealDigest(result), std::string(64, 'a'));
}

TEST(ProcessStartIdentity, NamesOneRunOfOneProcess) {
  const std::uint64_t own = captureOwnerProcessIdentity(static_cast<std::uint32_t>(::getpid()));
  EXPECT_EQ(captureOwnerProcessIdentity(static_cast<std::uint32_t>(::getpid())), own);
  EXPECT_NE(startIdentityOf("boot-a", 100), startIdentityOf("boot-b", 100));
  EXPECT_NE(startIdentityOf("boot-a", 100), startIdentityOf("boot-a", 101));
  for (std::uint64_t ticks = 0; ticks < 64; ++ticks) {
    const std::uint64_t identity = startIdentityOf("boot-a", ticks);
    EXPECT_TRUE(identity >= 1 && identity <= 0x7fffffffffffffffULL) << ticks;
  }
  EXPECT_EQ(formatProcessStartIdentity(0x00ab'cdef'0123'4567ULL), "linux:00abcdef01234567");

  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(failureOf([&] { captureOwnerProcessIdentity(static_cast<std::uint32_t>(child)); }),
            (Failure{0, "owner process cannot be retained"}));
  EXPECT_EQ(failureOf([] { queryProcessStartIdentity(-1); }), (Failure{0, "owner process handle is invalid"}));
}

}  // namespace directory_transaction_test
}  // namespace ferrow::transactions
