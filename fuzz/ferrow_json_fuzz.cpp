// The install helper's JSON reader and canonical writer: any input is read or refused with
// JsonError; the canonical text of what was read reads back to the same value and writes
// to the same bytes.
#include "fuzz/fuzz_check.hpp"
#include "install_helper/runtime/canonical_json.hpp"

#include <cstdint>
#include <string>
#include <string_view>

using ferrow::runtime::internal::JsonError;
using ferrow::runtime::internal::parseJson;
using ferrow::runtime::internal::serializeCanonicalJson;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string canonical;
  try {
    canonical = serializeCanonicalJson(parseJson(text));
  } catch (const JsonError&) {
    return 0;
  }
  const auto reread = parseJson(canonical);
  FUZZ_CHECK(serializeCanonicalJson(reread) == canonical);
  FUZZ_CHECK(reread == parseJson(text));
  // Escapes only shrink or keep their length, and white space only goes.
  FUZZ_CHECK(canonical.size() <= text.size());
  return 0;
}
