#pragma once

#include "app/contracts/file_edit_context.hpp"
#include "platform/async/awaitable.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// Edit leases: runs an action while the context's agent task holds leases on the paths.
///
/// The implementation requires the context's `sessionId` (an `ArgumentError` naming
/// "context.sessionId" otherwise), normalises, de-duplicates and sorts the paths and keeps
/// a minimal cover; it waits in first-come order while a held lease or an earlier waiter
/// overlaps one of them (equal paths, or one a folder prefix of the other), records and
/// persists the leases, runs the action, and releases exactly those leases afterwards, also
/// when the action throws. A waiter whose leases are revoked fails with
/// `EditLeaseRevokedException`.
class EditLockRegistry {
 public:
  virtual ~EditLockRegistry() = default;

  /// Runs `action` under leases and returns its result.
  template <class T>
  awaitable<T> withLeases(std::vector<std::string> paths, FileEditContext context,
                          std::function<awaitable<T>()> action) {
    std::optional<T> result;
    std::function<awaitable<void>()> erased = [&action, &result] { return runKeepingResult(action, result); };
    co_await runWithLeases(std::move(paths), std::move(context), std::move(erased));
    co_return std::move(*result);
  }

  /// The type-erased form that implementations provide.
  virtual awaitable<void> runWithLeases(std::vector<std::string> paths, FileEditContext context,
                                        std::function<awaitable<void>()> action) = 0;

 private:
  template <class T>
  static awaitable<void> runKeepingResult(std::function<awaitable<T>()>& action, std::optional<T>& out) {
    out.emplace(co_await action());
  }
};

}  // namespace tarvik
