#pragma once

#include "platform/base/hash.hpp"

#include <optional>
#include <ostream>
#include <string>

namespace tarvik {

/// Who asks for a file change: the agent task, its attempt (always 0 here) and the agent
/// session that will own the leases.
class FileEditContext {
 public:
  /// Throws `ArgumentError` naming "taskId" when it is empty.
  explicit FileEditContext(std::string taskId, std::optional<std::string> sessionId = std::nullopt, int attempt = 0);

  const std::string& taskId() const { return taskId_; }
  int attempt() const { return attempt_; }
  const std::optional<std::string>& sessionId() const { return sessionId_; }

  bool operator==(const FileEditContext&) const = default;
  /// "FileEditContext(task=" taskId ", attempt=" attempt [", session=" sessionId] ")".
  std::string toString() const;

 private:
  std::string taskId_;
  int attempt_;
  std::optional<std::string> sessionId_;
};

inline std::ostream& operator<<(std::ostream& out, const FileEditContext& c) { return out << c.toString(); }

}  // namespace tarvik

template <>
struct std::hash<tarvik::FileEditContext> {
  std::size_t operator()(const tarvik::FileEditContext& c) const {
    return tarvik::platform::hashOf(c.taskId(), c.attempt(), c.sessionId());
  }
};
