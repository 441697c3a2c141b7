// The portable locator reader: any bytes are read or refused with one message, and a
// locator that is read writes back to exactly the bytes it came from.
#include "fuzz/fuzz_check.hpp"
#include "install_helper/recovery/portable_transaction_locator.hpp"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferrow::recovery;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  PortableTransactionLocator locator;
  try {
    locator = parsePortableTransactionLocator(bytes);
  } catch (const std::runtime_error& error) {
    FUZZ_CHECK(std::string_view(error.what()) == "portable transaction index: portable transaction locator is invalid");
    return 0;
  }
  FUZZ_CHECK(writePortableTransactionLocator(locator) == bytes);
  return 0;
}
