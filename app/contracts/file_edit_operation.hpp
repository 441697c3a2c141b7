#pragma once

#include "platform/base/hash.hpp"

#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace tarvik {

/// Replace (or create) a file with the whole new content. `path` is workspace-relative or
/// absolute, as the agent gave it.
struct WriteFileOperation {
  std::string path{};
  std::string bytes{};
  bool operator==(const WriteFileOperation&) const = default;
};

struct DeleteFileOperation {
  std::string path{};
  bool operator==(const DeleteFileOperation&) const = default;
};

struct RenameFileOperation {
  std::string fromPath{};
  std::string toPath{};
  bool operator==(const RenameFileOperation&) const = default;
};

/// What an agent's file change is to do.
using FileEditOperation = std::variant<WriteFileOperation, DeleteFileOperation, RenameFileOperation>;

/// `path` for write and delete, `fromPath` for rename.
const std::string& primaryPathOf(const FileEditOperation& operation);

/// The paths the change must hold leases on: `path`, or for a rename `fromPath` then `toPath`.
std::vector<std::string> leasedPathsOf(const FileEditOperation& operation);

/// "WriteFileOperation(" path ", " n " bytes)", "DeleteFileOperation(" path ")",
/// "RenameFileOperation(" from " → " to ")".
std::string toString(const FileEditOperation& operation);

inline std::ostream& operator<<(std::ostream& out, const WriteFileOperation& o) { return out << toString(o); }
inline std::ostream& operator<<(std::ostream& out, const DeleteFileOperation& o) { return out << toString(o); }
inline std::ostream& operator<<(std::ostream& out, const RenameFileOperation& o) { return out << toString(o); }

}  // namespace tarvik

template <>
struct std::hash<tarvik::WriteFileOperation> {
  std::size_t operator()(const tarvik::WriteFileOperation& o) const { return tarvik::platform::hashOf(0, o.path, o.bytes); }
};
template <>
struct std::hash<tarvik::DeleteFileOperation> {
  std::size_t operator()(const tarvik::DeleteFileOperation& o) const { return tarvik::platform::hashOf(1, o.path); }
};
template <>
struct std::hash<tarvik::RenameFileOperation> {
  std::size_t operator()(const tarvik::RenameFileOperation& o) const {
    return tarvik::platform::hashOf(2, o.fromPath, o.toPath);
  }
};
