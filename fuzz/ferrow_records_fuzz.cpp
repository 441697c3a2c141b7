// The endpoint record and restage control record readers: any bytes are read or refused with
// the reader's own error, and a record that is read is exactly what it writes back.
#include "fuzz/fuzz_check.hpp"
#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/helper_endpoint_record.hpp"
#include "install_helper/transactions/archive_restage.hpp"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    try {
      const auto record = ferrow::helper::parseProtectedHelperEndpointRecord(bytes);
      FUZZ_CHECK(record.toJson() == bytes);
    } catch (const ferrow::helper::WindowsProtectedHelperLocatorError&) {
    }
  } else {
    try {
      const auto record = ferrow::transactions::parseRestageControlRecord(bytes);
      FUZZ_CHECK(record.toCanonicalJson() == bytes);
    } catch (const ferrow::transactions::WindowsArchiveRestageError&) {
    } catch (const ferrow::runtime::internal::JsonError&) {
    }
  }
  return 0;
}
