#pragma once

#include <filesystem>

// Helpers the gate's source files share.
namespace tarvik::gate_shared {

inline bool strictlyInside(const std::filesystem::path& path, const std::filesystem::path& root) {
  const auto relative = path.lexically_relative(root).generic_string();
  return !(relative.empty() || relative == "." || relative == ".." || relative.starts_with("../"));
}

/// A file or a link where a folder of the path should be.
inline bool blockedOnTheWay(const std::filesystem::filesystem_error& error) {
  const int code = error.code().value();
  return code == ENOTDIR || code == ELOOP;
}

}  // namespace tarvik::gate_shared
