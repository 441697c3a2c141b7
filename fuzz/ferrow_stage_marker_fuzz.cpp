// The helper's stage provenance marker reader: any bytes are read or refused, and a marker
// that is read writes back the same value, with unique valid paths in strict byte order.
#include "fuzz/fuzz_check.hpp"
#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/stage_provenance_reader.hpp"

#include <cstdint>
#include <stdexcept>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ferrow::helper;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  StageProvenanceMarker marker;
  try {
    marker = parseStageProvenanceMarker(ferrow::runtime::internal::parseJson(bytes));
  } catch (const std::runtime_error&) {
    return 0;
  }
  FUZZ_CHECK(parseStageProvenanceMarker(marker.toJson()) == marker);
  FUZZ_CHECK(isLowercaseUuidV4Text(marker.nonce));
  for (std::size_t i = 0; i < marker.entries.size(); ++i) {
    validateProvenancePath(marker.entries[i].path, "provenance path");
    FUZZ_CHECK(i == 0 || marker.entries[i - 1].path < marker.entries[i].path);
  }
  return 0;
}
