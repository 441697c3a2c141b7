#pragma once

#include "app/contracts/applied_edit.hpp"
#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace tarvik {

/// Why the edit gate refuses a change for good, in declaration order.
enum class FileEditRejection {
  /// The file to delete or rename does not exist.
  absentSource,
  /// A rename whose target already exists.
  targetExists,
  /// A rename whose source and target are the same path.
  samePath,
  /// The path exists but is not a regular file.
  notRegularFile,
  /// The path is not a valid path key, or the writable-path rule refuses it.
  pathNotWritable,
  /// The path lies under the workspace's `.tarvik` folder, where agents never write.
  tarvikInternalPath,
  /// The path resolves outside the workspace root, though the writable-path rule admits it.
  outsideWorkspace,
};

/// Why a change cannot run now (it may later).
enum class FileEditConflictKind {
  /// A write journal left by an interrupted run is still unresolved for the path.
  recoveryPending,
  /// The path lies in the exclusive span of a running rollback.
  rollbackInProgress,
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::FileEditRejection> {
  static constexpr std::string_view type = "FileEditRejection";
  static constexpr std::array<std::string_view, 7> values{"absentSource",   "targetExists",       "samePath",
                                                          "notRegularFile", "pathNotWritable",    "tarvikInternalPath",
                                                          "outsideWorkspace"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::FileEditConflictKind> {
  static constexpr std::string_view type = "FileEditConflictKind";
  static constexpr std::array<std::string_view, 2> values{"recoveryPending", "rollbackInProgress"};
};

namespace tarvik {

/// The change is on disk and in the history; no edits when the write changed no byte.
struct FileEditApplied {
  std::vector<AppliedEdit> edits{};
  bool operator==(const FileEditApplied&) const = default;
};

/// The change waits for a person's explicit approval.
struct FileEditHeldForApproval {
  std::vector<std::string> paths{};
  std::string reason{};
  bool operator==(const FileEditHeldForApproval&) const = default;
};

/// The change is refused for good.
struct FileEditRejected {
  FileEditRejection rejection{};
  std::string message{};
  std::string path{};
  bool operator==(const FileEditRejected&) const = default;
};

/// The change cannot run now; it may succeed later.
struct FileEditConflict {
  FileEditConflictKind kind{};
  std::string message{};
  std::string path{};
  bool operator==(const FileEditConflict&) const = default;
};

/// What the edit gate answers.
using FileEditResult = std::variant<FileEditApplied, FileEditHeldForApproval, FileEditRejected, FileEditConflict>;

/// "FileEditApplied(" n "건)", "FileEditHeldForApproval(" paths joined by ", " ")",
/// "FileEditRejected(" rejection " @ " path ": " message ")",
/// "FileEditConflict(" kind " @ " path ": " message ")".
std::string toString(const FileEditResult& result);

inline std::ostream& operator<<(std::ostream& out, const FileEditApplied& r) { return out << toString(r); }
inline std::ostream& operator<<(std::ostream& out, const FileEditHeldForApproval& r) { return out << toString(r); }
inline std::ostream& operator<<(std::ostream& out, const FileEditRejected& r) { return out << toString(r); }
inline std::ostream& operator<<(std::ostream& out, const FileEditConflict& r) { return out << toString(r); }

}  // namespace tarvik

template <>
struct std::hash<tarvik::FileEditApplied> {
  std::size_t operator()(const tarvik::FileEditApplied& r) const { return tarvik::platform::hashOf(r.edits); }
};
template <>
struct std::hash<tarvik::FileEditHeldForApproval> {
  std::size_t operator()(const tarvik::FileEditHeldForApproval& r) const {
    return tarvik::platform::hashOf(r.paths, r.reason);
  }
};
template <>
struct std::hash<tarvik::FileEditRejected> {
  std::size_t operator()(const tarvik::FileEditRejected& r) const {
    return tarvik::platform::hashOf(r.rejection, r.message, r.path);
  }
};
template <>
struct std::hash<tarvik::FileEditConflict> {
  std::size_t operator()(const tarvik::FileEditConflict& r) const {
    return tarvik::platform::hashOf(r.kind, r.message, r.path);
  }
};
