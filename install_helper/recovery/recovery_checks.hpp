#pragma once

#include "install_helper/recovery/persistent_transaction_record.hpp"
#include "install_helper/recovery/recovery_authority.hpp"
#include "install_helper/transactions/inno_expectation.hpp"
#include "install_helper/transactions/inno_journal.hpp"
#include "install_helper/transactions/os/unique_handle.hpp"
#include "install_helper/transactions/windows_transaction_journal.hpp"

#include <optional>
#include <string_view>

namespace ferrow::recovery {

/// What a look at a transaction's lock file found.
struct LockProbe {
  enum Kind : int { absent = 0, held = 1, busy = 2, otherTransaction = 3, unreadable = 4 };
  int kind = absent;
  transactions::UniqueHandle lock;  // for held and otherTransaction, and a rejected existing lock
  bool created = false;             // this call created the lock
};

/// The parent directory of `path`, opened without following a link on the way.
transactions::UniqueHandle openAuthoritativeParent(std::string_view path);

/// The durable directory journal beside the record's target, when there is one; it must be
/// the recorded journal in every field but its state, and may have advanced past
/// "prepared" only once the commit was accepted.
std::optional<transactions::WindowsTransactionJournalRecord> loadBoundDirectoryJournal(
    const PersistentTransactionRecord& record);

enum DirectoryCompletion : int { undetermined = 0, newTargetInPlace = 1, oldTargetInPlace = 2 };

/// What a directory transaction without a durable journal left: the new payload as the
/// target with the stage gone, or the old target back with the stage intact, and nothing
/// else of the transaction beside it (its lock only when `ignoreLock`). Every identity is
/// re-proved after the payload checks; a mismatch answers undetermined, and only a parent
/// that cannot be opened or a failing lower layer raises.
int inspectDirectoryCompletion(const PersistentTransactionRecord& record, const HelperPolicy& policy,
                               const RecoveryTrust& trust, bool ignoreLock, const RecoveryCallerProcess* caller);

/// Probes (and with `create` takes) the transaction's lock beside the target. The lock is
/// held with flock; another holder makes it busy.
LockProbe acquireRecoveryTransactionLock(int parent, const transactions::WindowsTransactionNames& names, bool create);

/// Whether the executing helper of the record, by pid and start identity, still runs.
bool isExecutorAlive(const PersistentTransactionRecord& record);

/// What the version installed before the hand-off satisfies.
transactions::WindowsInnoExpectation innoCurrentVersionExpectation(const transactions::WindowsInnoJournalRecord& journal);

void flushDirectoryDurably(int directory);

}  // namespace ferrow::recovery
