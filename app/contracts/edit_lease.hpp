#pragma once

#include "platform/base/hash.hpp"

#include <chrono>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarvik {

/// One path held by one agent task. The owning session is required: ending the session is
/// what releases its leases.
class EditLease {
 public:
  using TimePoint = std::chrono::system_clock::time_point;

  /// Checks `ownerTaskId` first, then `ownerSessionId`; an empty one throws `ArgumentError`.
  EditLease(std::string ownerTaskId, std::string ownerSessionId, TimePoint renewedAt);

  const std::string& ownerTaskId() const { return ownerTaskId_; }
  const std::string& ownerSessionId() const { return ownerSessionId_; }
  TimePoint renewedAt() const { return renewedAt_; }

  bool operator==(const EditLease&) const = default;
  /// "EditLease(task=" task ", session=" session ", at=" time ")", the time in UTC as
  /// "2025-01-02 03:04:05.678Z".
  std::string toString() const;

 private:
  std::string ownerTaskId_;
  std::string ownerSessionId_;
  TimePoint renewedAt_;
};

inline std::ostream& operator<<(std::ostream& out, const EditLease& l) { return out << l.toString(); }

/// A UTC time as "YYYY-MM-DD HH:MM:SS.mmmZ" (microseconds appended when there are any).
std::string formatUtcTime(std::chrono::system_clock::time_point time);

/// Thrown to a task that waited for leases which were revoked (its session ended, or the
/// leases were discarded at start-up).
class EditLeaseRevokedException : public std::runtime_error {
 public:
  EditLeaseRevokedException(std::vector<std::string> paths, std::string taskId, std::string reason);

  const std::vector<std::string>& paths() const { return paths_; }
  const std::string& taskId() const { return taskId_; }
  const std::string& reason() const { return reason_; }

 private:
  std::vector<std::string> paths_;
  std::string taskId_;
  std::string reason_;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::EditLease> {
  std::size_t operator()(const tarvik::EditLease& l) const {
    return tarvik::platform::hashOf(l.ownerTaskId(), l.ownerSessionId(), l.renewedAt().time_since_epoch().count());
  }
};
