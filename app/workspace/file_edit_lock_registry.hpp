#pragma once

#include "app/contracts/edit_lease.hpp"
#include "app/contracts/edit_lock_registry.hpp"
#include "app/workspace/path_key.hpp"
#include "app/workspace/tarvik_layout.hpp"
#include "app/workspace/workspace_directory.hpp"
#include "platform/async/serial_lane.hpp"

#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

/// Makes the in-process agent's file edits of one project mutually exclusive per path.
/// A request waits while a held lease or an earlier waiting request overlaps it (equal
/// keys, or one key a folder of the other); waiters are granted in arrival order. Every
/// change of the held set is written to `.tarvik/locks/edit_locks.json`. Leases end when
/// their action ends, when their session stops (`releaseSession`), or when a registry is
/// created for the project (`discardPersistedLeases`). Loop thread only.
class FileEditLockRegistry final : public EditLockRegistry {
 public:
  FileEditLockRegistry(TarvikLayout layout, PathKeyNormalizer normalizer);
  ~FileEditLockRegistry() override;

  /// Runs `action` while the context's task holds leases on every path. Throws
  /// `ArgumentError` "context.sessionId" without a session, the normaliser's error for a
  /// path it refuses, `StateError` "EDIT_LEASE_ALREADY_HELD" when the session already holds
  /// an overlapping lease (it would wait for itself forever), and
  /// `EditLeaseRevokedException` when the request is revoked while waiting.
  awaitable<void> runWithLeases(std::vector<std::string> paths, FileEditContext context,
                                std::function<awaitable<void>()> action) override;

  /// Drops the session's leases and revokes its waiting requests; gives the number of
  /// leases dropped. An action running under a dropped lease is not interrupted.
  awaitable<int> releaseSession(std::string sessionId);
  /// Deletes the lease file and drops and revokes everything; gives the number of leases
  /// the file listed plus the number held here.
  awaitable<int> discardPersistedLeases();

  /// Held lease keys in order of grant (for tests and diagnostics).
  std::vector<std::string> heldKeys() const;
  std::size_t waiting() const { return waiters_.size(); }

 private:
  struct Waiter;
  using Held = std::vector<std::pair<std::string, std::shared_ptr<const EditLease>>>;

  static bool conflicts(const std::string& a, const std::string& b);
  static bool overlaps(const std::vector<std::string>& a, const std::vector<std::string>& b);
  bool conflictsWithHeld(const std::vector<std::string>& keys) const;
  Held grant(const std::vector<std::string>& keys, const std::string& task, const std::string& session);
  void pump();
  int releaseWhere(const std::function<bool(const EditLease&)>& leaseTest, const std::string& reason,
                   const std::function<bool(const Waiter&)>& waiterTest);
  void revoke(const std::shared_ptr<Waiter>& waiter, const std::string& reason);
  awaitable<void> persist();

  TarvikLayout layout_;
  PathKeyNormalizer normalizer_;
  std::shared_ptr<WorkspaceDirectory> directory_;
  Held held_;
  std::deque<std::shared_ptr<Waiter>> waiters_;
  platform::SerialLane persistTail_;
};

}  // namespace tarvik
