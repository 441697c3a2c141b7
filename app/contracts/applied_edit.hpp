#pragma once

#include "platform/base/enum_names.hpp"

#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace tarvik {

enum class EditSnapshotKind { modify, create, delete_, rename };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::EditSnapshotKind> {
  static constexpr std::string_view type = "EditSnapshotKind";
  static constexpr std::array<std::string_view, 4> values{"modify", "create", "delete", "rename"};
};

namespace tarvik {

/// One change the edit gate committed, as the workspace history records it. Hashes are in
/// the "sha256:" form.
struct AppliedEdit {
  /// Identity of the history snapshot of this change; equality uses it alone.
  std::string snapshotId{};
  /// The workspace-relative path that changed.
  std::string path{};
  /// The old path of a rename.
  std::optional<std::string> previousPath{};
  /// Content hash before the change; absent when the file did not exist.
  std::optional<std::string> baseHash{};
  /// Content hash after the change; absent when the file was deleted.
  std::optional<std::string> resultHash{};
  long long seq = 0;
  int attempt = 0;

  EditSnapshotKind kind() const;

  bool operator==(const AppliedEdit& other) const { return snapshotId == other.snapshotId; }
  /// "AppliedEdit(" snapshotId ", " path ", " kind ", seq=" seq ", attempt=" attempt ")".
  std::string toString() const;
};

inline std::ostream& operator<<(std::ostream& out, const AppliedEdit& e) { return out << e.toString(); }

}  // namespace tarvik

template <>
struct std::hash<tarvik::AppliedEdit> {
  std::size_t operator()(const tarvik::AppliedEdit& e) const { return std::hash<std::string>{}(e.snapshotId); }
};
