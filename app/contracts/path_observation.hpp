#pragma once

#include "platform/base/hash.hpp"

#include <optional>
#include <ostream>
#include <string>

namespace tarvik {

/// What the edit gate saw at one path before a change.
struct PathObservation {
  /// "sha256:" form of the current content; absent when no file is there.
  std::optional<std::string> contentHash{};
  /// False when something other than a regular file is at the path.
  bool isRegularFile = true;
  /// The latest history snapshot that touched the path.
  std::optional<std::string> lastSnapshotId{};

  bool operator==(const PathObservation&) const = default;
  /// "PathObservation(" hash | "부재" | "정규 파일 아님" ", last=" snapshot | "없음" ")".
  std::string toString() const;
};

inline std::ostream& operator<<(std::ostream& out, const PathObservation& o) { return out << o.toString(); }

}  // namespace tarvik

template <>
struct std::hash<tarvik::PathObservation> {
  std::size_t operator()(const tarvik::PathObservation& o) const {
    return tarvik::platform::hashOf(o.contentHash, o.isRegularFile, o.lastSnapshotId);
  }
};
