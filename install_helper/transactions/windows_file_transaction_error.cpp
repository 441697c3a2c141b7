#include "install_helper/transactions/windows_file_transaction_error.hpp"

#include <cerrno>

namespace ferrow::transactions {

void throwWindowsFileTransactionError(WindowsFileTransactionErrorKind kind, const std::string& message) {
  throw WindowsFileTransactionError(kind, message);
}

void throwWindowsFileTransactionErrorWithLastError(const std::string& message, int code) {
  const bool busy = code == EWOULDBLOCK || code == EBUSY || code == ETXTBSY;
  throw WindowsFileTransactionError(
      busy ? WindowsFileTransactionErrorKind::sharingViolation : WindowsFileTransactionErrorKind::systemFailure,
      message + " (system error " + std::to_string(static_cast<unsigned>(code)) + ")");
}

}  // namespace ferrow::transactions
