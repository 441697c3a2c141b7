#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarvik {

/// Why a git read or write of the source-control panel did not happen as asked.
enum class GitWriteFailureKind {
  changed,
  detached,
  empty,
  message,
  conflict,
  identity,
  authentication,
  rejected,
  remoteMissing,
  timeout,
  uncertain,
  notRepository,
  cancelled,
  unavailable,
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::GitWriteFailureKind> {
  static constexpr std::string_view type = "GitWriteFailureKind";
  static constexpr std::array<std::string_view, 14> values{
      "changed",  "detached", "empty",         "message",   "conflict",  "identity",  "authentication",
      "rejected", "remoteMissing", "timeout", "uncertain", "notRepository", "cancelled", "unavailable"};
};

namespace tarvik {

/// The one failure the git workspace service raises; `what()` is "GitWriteFailure(kind)".
class GitWriteFailure : public std::runtime_error {
 public:
  explicit GitWriteFailure(GitWriteFailureKind kind);
  GitWriteFailureKind kind() const { return kind_; }

 private:
  GitWriteFailureKind kind_;
};

inline std::ostream& operator<<(std::ostream& out, const GitWriteFailure& failure) { return out << failure.what(); }

/// The kind of a failed git command, judged from its English output (standard output,
/// a line break and standard error, lower-cased). Groups are tried in a fixed order and the
/// first with a hit wins: authentication, rejected push, identity, conflict; anything else
/// is `unavailable`. HTTP codes 401 and 403 count only as whole numbers, so an object name
/// that happens to contain those digits is not taken for a login problem.
GitWriteFailureKind classifyGitFailure(std::string_view standardOutput, std::string_view standardError);

}  // namespace tarvik
