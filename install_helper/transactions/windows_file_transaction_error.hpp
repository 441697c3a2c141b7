#pragma once

#include <stdexcept>
#include <string>

namespace ferrow::transactions {

enum class WindowsFileTransactionErrorKind {
  invalidRequest = 0,
  targetParentChanged = 1,
  stageIdentityChanged = 2,
  payloadIdentityChanged = 3,
  targetIdentityChanged = 4,
  crossVolume = 5,
  artifactCollision = 6,
  sharingViolation = 7,
  systemFailure = 8,
};

/// The failure of a directory transaction; the kind tells the caller what changed.
class WindowsFileTransactionError : public std::runtime_error {
 public:
  WindowsFileTransactionError(WindowsFileTransactionErrorKind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  WindowsFileTransactionErrorKind kind() const { return kind_; }

 private:
  WindowsFileTransactionErrorKind kind_;
};

[[noreturn]] void throwWindowsFileTransactionError(WindowsFileTransactionErrorKind kind, const std::string& message);

/// Appends " (system error N)" with the errno value `code`; a held lock or busy object
/// (EWOULDBLOCK, EBUSY, ETXTBSY) is `sharingViolation`, anything else `systemFailure`.
[[noreturn]] void throwWindowsFileTransactionErrorWithLastError(const std::string& message, int code);

}  // namespace ferrow::transactions
