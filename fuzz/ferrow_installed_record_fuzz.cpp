// The installed-application record reader: any bytes are a record or none, never an
// error, and a record that is read holds only text values.
#include "fuzz/fuzz_check.hpp"
#include "install_helper/transactions/installed_application_record.hpp"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferrow::transactions;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto values = parseInstalledApplicationRecordFile(bytes);
  if (values) FUZZ_CHECK(!bytes.empty() && bytes.front() == '{' && bytes.back() == '}');
  return 0;
}
