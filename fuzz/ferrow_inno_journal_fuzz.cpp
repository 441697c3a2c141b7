// The installer hand-off's journal reader: any bytes are read or refused with the journal
// error, and a journal that is read is exactly what its record writes.
#include "fuzz/fuzz_check.hpp"
#include "install_helper/transactions/inno_journal.hpp"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferrow::transactions;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  WindowsInnoJournalRecord record;
  try {
    record = parseWindowsInnoJournal(bytes);
  } catch (const WindowsInnoTransactionJournalError&) {
    return 0;
  }
  FUZZ_CHECK(record.write() == bytes);
  FUZZ_CHECK(record.expectation().installDirectory == record.targetPath);
  return 0;
}
