#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <cerrno>

namespace ferrow::transactions {

void throwJournalSystemError(int code, const std::string& message) {
  WindowsTransactionJournalErrorKind kind = WindowsTransactionJournalErrorKind::systemFailure;
  switch (code) {
    case EBUSY:
    case EWOULDBLOCK:
    case ETXTBSY:
      kind = WindowsTransactionJournalErrorKind::busy;
      break;
    case ELOOP:
    case EXDEV:
      kind = WindowsTransactionJournalErrorKind::rejectedObject;
      break;
    default:
      break;
  }
  errno = code;
  throw WindowsTransactionJournalError(kind, message, code);
}

}  // namespace ferrow::transactions
