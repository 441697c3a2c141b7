#pragma once

#include "app/contracts/wire/iso_time.hpp"
#include "app/workspace/json_field.hpp"
#include "platform/crypto/content_hash.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tarvik {

/// One step of history for one path: which content it had before and after.
/// Equal (and hashed) by `snapshotId` alone.
struct SnapshotRecord {
  std::string snapshotId;
  std::string taskId;
  std::int64_t seq = 0;
  std::int64_t attempt = 0;
  /// Workspace-relative path after the step.
  std::string path;
  /// Content before the step; none when the file did not exist.
  std::optional<platform::ContentHash> base;
  /// Content after the step; none when the step deleted the file.
  std::optional<platform::ContentHash> result;
  /// The path before a rename.
  std::optional<std::string> prev;
  DateTime ts;

  bool operator==(const SnapshotRecord& other) const { return snapshotId == other.snapshotId; }

  Json toJson() const;
  /// Reads and validates a record; `FormatError` prefixed by `where` when given.
  static SnapshotRecord fromJson(const Json& json, const std::optional<std::string>& where = std::nullopt);
  std::string toString() const;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::SnapshotRecord> {
  std::size_t operator()(const tarvik::SnapshotRecord& r) const { return std::hash<std::string>{}(r.snapshotId); }
};
