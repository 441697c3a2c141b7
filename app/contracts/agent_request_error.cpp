#include "app/contracts/agent_request_error.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/hash.hpp"

#include <typeinfo>

namespace tarvik {

bool AgentRequestError::equals(const AgentRequestError& other) const {
  return typeid(*this) == typeid(other) && code_ == other.code_ && message_ == other.message_;
}

std::size_t AgentRequestError::hash() const { return platform::hashOf(code_, message_); }

std::string AgentRequestError::toString() const {
  return "AgentRequestError(" + std::string(platform::enumValueName(code_)) + ": " + message_ + ")";
}

FileEditFailedError::FileEditFailedError(FileEditOperation operation, std::exception_ptr cause)
    : AgentRequestError(AgentRequestErrorCode::hostFailure,
                        "FileEditFailedError(" + tarvik::toString(operation) + "): " + platform::errorText(cause)),
      operation_(std::move(operation)),
      cause_(std::move(cause)) {}

bool FileEditFailedError::equals(const AgentRequestError& other) const {
  if (typeid(other) != typeid(FileEditFailedError)) return false;
  const auto& o = static_cast<const FileEditFailedError&>(other);
  return operation_ == o.operation_ && cause_ == o.cause_;
}

std::size_t FileEditFailedError::hash() const {
  // Causes compare by identity, which offers no hash; the operation alone agrees with equality.
  return platform::hashOf(operation_);
}

}  // namespace tarvik
