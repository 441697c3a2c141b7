// The transaction journal reader: any bytes are read or refused with the journal error, and
// what a read journal's record writes back reads again to the same text. (The writer may
// differ from the bytes read only where the reader is lenient: an upper-case file id, or
// integers of which only the low 32 bits count.)
#include "fuzz/fuzz_check.hpp"
#include "install_helper/transactions/windows_transaction_journal.hpp"
#include "install_helper/transactions/windows_transaction_journal_error.hpp"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferrow::transactions;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WindowsTransactionJournalRecord record;
  try {
    record = parseWindowsTransactionJournal(bytes);
  } catch (const WindowsTransactionJournalError& error) {
    FUZZ_CHECK(error.kind() == WindowsTransactionJournalErrorKind::invalidData);
    return 0;
  }
  const std::string written = record.toCanonicalJson();
  FUZZ_CHECK(parseWindowsTransactionJournal(written).toCanonicalJson() == written);
  FUZZ_CHECK(written.size() <= bytes.size());
  FUZZ_CHECK(record.acceptsSuccessor(record));
  FUZZ_CHECK(record.isTornPrefix(bytes.substr(0, bytes.size() / 2)));
  const WindowsTransactionNames names = makeWindowsTransactionNames(record.targetName, record.transactionId);
  FUZZ_CHECK(names.preparedName == record.preparedName && names.lockName == record.lockName);
  return 0;
}
