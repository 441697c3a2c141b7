#include "install_helper/recovery/recovery_checks.hpp"

#include "install_helper/recovery/persistent_record_fixture.hpp"
#include "install_helper/recovery/persistent_recovery_error.hpp"
#include "install_helper/recovery/portable_storage_fixture.hpp"
#include "install_helper/transactions/os/relative_files.hpp"
#include "install_helper/transactions/process_start_identity.hpp"
#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

namespace ferrow::recovery {
namespace recovery_checks_test {

namespace fs = std::filesystem;
using namespace testing;
using transactions::UniqueHandle;

std::string checkFailure(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

// A target folder "app" in a scratch parent, with a record whose journal is bound to it.
class CheckSite {
 public:
  CheckSite() {
    parent_ = home_.base() / "opt";
    fs::create_directories(parent_ / "app");
    handle_ = UniqueHandle(::open(parent_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    journal = sampleDirectoryJournal();
    journal.parentIdentity = transactions::queryWindowsFileIdentity(handle_.get());
    record = sampleRecord();
    record.targetPathHint = (parent_ / "app").string();
    bindJournal(record, journal.toCanonicalJson());
    names = transactions::makeWindowsTransactionNames("app", kRecordTransactionId);
  }
  int parent() const { return handle_.get(); }
  fs::path parentPath() const { return parent_; }
  void persist(const transactions::WindowsTransactionJournalRecord& durable) const {
    transactions::WindowsTransactionJournal(handle_.get(), names).persist(durable);
  }

  transactions::WindowsTransactionJournalRecord journal;
  PersistentTransactionRecord record;
  transactions::WindowsTransactionNames names;

 private:
  ScratchStateHome home_;
  fs::path parent_;
  UniqueHandle handle_;
};

TEST(RecoveryChecks, DurableJournalMustBeTheRecordedOneAndAdvanceOnlyAfterTheCommit) {
  CheckSite site;
  EXPECT_EQ(loadBoundDirectoryJournal(site.record), std::nullopt);
  site.persist(site.journal);
  EXPECT_EQ(loadBoundDirectoryJournal(site.record)->state, transactions::WindowsTransactionJournalState::prepared);

  auto advanced = site.journal;
  advanced.state = transactions::WindowsTransactionJournalState::backupCreated;
  site.persist(advanced);
  EXPECT_EQ(checkFailure([&] { loadBoundDirectoryJournal(site.record); }),
            "persistent transaction journal state is not monotonic");
  PersistentTransactionRecord committed = site.record;
  committed.recordState = "commitAccepted";
  EXPECT_EQ(loadBoundDirectoryJournal(committed)->state, transactions::WindowsTransactionJournalState::backupCreated);

  CheckSite other;
  auto foreign = other.journal;
  foreign.originalStageName = "stage-2";
  other.persist(foreign);
  EXPECT_EQ(checkFailure([&] { loadBoundDirectoryJournal(other.record); }),
            "persistent transaction journal binding changed");

  PersistentTransactionRecord moved = site.record;
  moved.targetPathHint = (other.parentPath() / "app").string();
  EXPECT_EQ(checkFailure([&] { loadBoundDirectoryJournal(moved); }),
            "persistent transaction journal is corrupt or torn");
}

TEST(RecoveryChecks, ParentsAreOpenedWithoutLinks) {
  ScratchStateHome home;
  fs::create_directories(home.base() / "real" / "app");
  fs::create_symlink(home.base() / "real", home.base() / "link");
  std::ofstream(home.base() / "file") << "x";
  EXPECT_TRUE(openAuthoritativeParent((home.base() / "real" / "app").string()).valid());
  EXPECT_THROW(openAuthoritativeParent((home.base() / "link" / "app").string()), transactions::WindowsTransactionJournalError);
  EXPECT_EQ(checkFailure([&] { openAuthoritativeParent((home.base() / "file" / "app").string()); }),
            "persistent transaction parent is not authoritative");
  EXPECT_EQ(checkFailure([&] { openAuthoritativeParent((home.base() / "missing" / "app").string()); }),
            "persistent transaction parent is unavailable");
}

TEST(RecoveryChecks, LockProbeTellsOwnForeignBusyAndBroken) {
  CheckSite site;
  const fs::path lock = site.parentPath() / site.names.lockName;
  EXPECT_EQ(acquireRecoveryTransactionLock(site.parent(), site.names, false).kind, LockProbe::absent);
  {
    LockProbe mine = acquireRecoveryTransactionLock(site.parent(), site.names, true);
    EXPECT_EQ(mine.kind, LockProbe::held);
    EXPECT_TRUE(mine.created);
    EXPECT_FALSE(fs::exists(site.parentPath() / site.names.lockNextName));

    // While it is held, a second process finds it busy.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(acquireRecoveryTransactionLock(site.parent(), site.names, true).kind);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), LockProbe::busy);
  }
  LockProbe again = acquireRecoveryTransactionLock(site.parent(), site.names, true);
  EXPECT_EQ(again.kind, LockProbe::held);
  EXPECT_FALSE(again.created);
  again.lock.reset();

  fs::remove(lock);
  {
    const UniqueHandle fd(::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    transactions::writeTransactionLockBinding(fd.get(), "7c9e6679-7425-40de-944b-e07fc1f90ae7");
  }
  const LockProbe foreign = acquireRecoveryTransactionLock(site.parent(), site.names, true);
  EXPECT_EQ(foreign.kind, LockProbe::otherTransaction);
  EXPECT_TRUE(foreign.lock.valid());
  fs::remove(lock);
  std::ofstream(lock).close();
  EXPECT_EQ(acquireRecoveryTransactionLock(site.parent(), site.names, true).kind, LockProbe::unreadable);
}

TEST(RecoveryChecks, TwoRecoveriesCreatingTheLockAtOnceNeverBothCreateIt) {
  CheckSite site;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < 2; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      char byte;
      if (::read(go[0], &byte, 1) != 1) ::_exit(99);
      const LockProbe probe = acquireRecoveryTransactionLock(site.parent(), site.names, true);
      ::usleep(100'000);  // hold it while the other looks
      ::_exit(probe.kind * 10 + (probe.created ? 1 : 0));
    }
    children.push_back(child);
  }
  ASSERT_EQ(::write(go[1], "gg", 2), 2);
  int created = 0;
  for (const pid_t child : children) {
    int status = 0;
    ::waitpid(child, &status, 0);
    const int code = WEXITSTATUS(status);
    EXPECT_TRUE(code == 11 || code == 10 || code == 20) << code;
    created += code == 11;
  }
  ::close(go[0]);
  ::close(go[1]);
  EXPECT_EQ(created, 1);
}

TEST(RecoveryChecks, ExecutorIsAliveOnlyAsTheSameRunOfItsProcess) {
  PersistentTransactionRecord record = sampleRecord();
  record.executorProcessId = ::getpid();
  record.executorProcessStartIdentity =
      static_cast<std::int64_t>(transactions::captureOwnerProcessIdentity(static_cast<std::uint32_t>(::getpid())));
  EXPECT_TRUE(isExecutorAlive(record));
  record.executorProcessStartIdentity ^= 1;  // the pid now belongs to another run
  EXPECT_FALSE(isExecutorAlive(record));

  // The child waits for the end of the pipe, so that its identity is read while it runs.
  int gate[2];
  ASSERT_EQ(::pipe(gate), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(gate[1]);
    char byte;
    while (::read(gate[0], &byte, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(gate[0]);
  const std::uint64_t identity = transactions::captureOwnerProcessIdentity(static_cast<std::uint32_t>(child));
  ::close(gate[1]);
  ::waitpid(child, nullptr, 0);
  record.executorProcessId = child;
  record.executorProcessStartIdentity = static_cast<std::int64_t>(identity);
  EXPECT_FALSE(isExecutorAlive(record));
}

TEST(RecoveryChecks, PreviousVersionExpectation) {
  const auto journal = sampleInnoJournal(true);
  const auto previous = innoCurrentVersionExpectation(journal);
  EXPECT_EQ(previous.version, "1.0.0");
  EXPECT_EQ(previous.buildNumber, 41);
  EXPECT_EQ(previous.install.installedExecutableSha256, std::string(64, 'd'));
  EXPECT_EQ(previous.installDirectory, journal.expectation().installDirectory);
}

}  // namespace recovery_checks_test
}  // namespace ferrow::recovery
