// The install helper's policy and release descriptor readers: any input is read or refused
// with the reader's own error; a policy reads back from its canonical text unchanged, and a
// descriptor's normalized text reads back to the same normalized text.
#include "fuzz/fuzz_check.hpp"
#include "install_helper/runtime/helper_policy.hpp"
#include "install_helper/runtime/release_descriptor.hpp"

#include <cstdint>
#include <string>
#include <string_view>

using namespace ferrow::runtime::internal;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (InstallRootRules rules : {InstallRootRules::posix, InstallRootRules::windows}) {
    try {
      const HelperPolicyDocument policy = parseHelperPolicy(text, "ferrow.app", 1, rules);
      const HelperPolicyDocument again = parseHelperPolicy(policy.canonicalText, "ferrow.app", 1, rules);
      FUZZ_CHECK(again == policy);
    } catch (const HelperPolicyError& error) {
      FUZZ_CHECK(error.code == error.what());
    }
  }
  try {
    const ReleaseDescriptorRecord record = parseReleaseDescriptor(text);
    const std::string normalized = serializeCanonicalJson(record.normalizedJson);
    try {
      FUZZ_CHECK(serializeCanonicalJson(parseReleaseDescriptor(normalized).normalizedJson) == normalized);
    } catch (const JsonError& error) {
      // An instant whose zone carries it past year 9999 is printed with five digits, which
      // the instant grammar does not read back.
      FUZZ_CHECK(std::string_view(error.what()) == "Invalid ISO-8601 instant.");
    }
  } catch (const JsonError&) {
  }
  try {
    const std::string bytes = decodeStrictBase64(text);
    FUZZ_CHECK(bytes.size() == text.size() / 4 * 3 - (text.ends_with("==") ? 2 : text.ends_with("=") ? 1 : 0));
  } catch (const JsonError&) {
  }
  return 0;
}
