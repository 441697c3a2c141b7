#pragma once

#include <stdexcept>
#include <string>

namespace ferrow::transactions {

enum class WindowsTransactionJournalErrorKind {
  invalidData = 0,     // a name, argument or stored text is malformed or does not match
  systemFailure = 1,   // a system call failed
  rejectedObject = 2,  // a symbolic link, a mount crossing, a hard-linked or special file
  busy = 3,            // another holder has the object locked
};

/// The failure of the file primitives and of the transaction journal. `systemError` is the
/// errno value behind it, or 0 when no system call failed.
class WindowsTransactionJournalError : public std::runtime_error {
 public:
  WindowsTransactionJournalError(WindowsTransactionJournalErrorKind kind, const std::string& message,
                                 int systemError = 0)
      : std::runtime_error(message), kind_(kind), systemError_(systemError) {}

  WindowsTransactionJournalErrorKind kind() const { return kind_; }
  int systemError() const { return systemError_; }

 private:
  WindowsTransactionJournalErrorKind kind_;
  int systemError_;
};

/// Throws with the kind derived from an errno value: `busy` for a held lock or a busy
/// object, `rejectedObject` for a link or mount crossing, `systemFailure` otherwise. errno
/// is left set to `code` for the catcher.
[[noreturn]] void throwJournalSystemError(int code, const std::string& message);

[[noreturn]] inline void throwJournal(WindowsTransactionJournalErrorKind kind, const std::string& message) {
  throw WindowsTransactionJournalError(kind, message);
}

}  // namespace ferrow::transactions
