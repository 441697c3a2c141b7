#include "app/contracts/file_edit_context.hpp"

#include "platform/base/errors.hpp"

namespace tarvik {

FileEditContext::FileEditContext(std::string taskId, std::optional<std::string> sessionId, int attempt)
    : taskId_(std::move(taskId)), attempt_(attempt), sessionId_(std::move(sessionId)) {
  if (taskId_.empty()) throw platform::ArgumentError("taskId", "비어 있을 수 없다");
}

std::string FileEditContext::toString() const {
  std::string out = "FileEditContext(task=" + taskId_ + ", attempt=" + std::to_string(attempt_);
  if (sessionId_) out += ", session=" + *sessionId_;
  return out + ")";
}

}  // namespace tarvik
