// The updater and the install helper read the same signed bytes with one reader: what one
// side refuses, the other refuses too.
#include "app/updater/ferrow/core/feed/canonical_json.hpp"
#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/install_authorization.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <string>

namespace ferrow::transactions {
namespace signed_json_interop_test {

bool updaterReads(const std::string& text) {
  try {
    tarvik::readSignedJson(text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool helperReadsManifest(const std::string& text) {
  try {
    runtime::internal::requireCanonicalManifestText(text);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TEST(SignedJsonInterop, BothSidesRefuseDuplicatesAByteOrderMarkAndInvalidUtf8) {
  const struct {
    const char* name;
    std::string text;
    bool valid;
  } cases[] = {
      {"plain", R"({"a":"x","b":1})", true},
      {"two-byte character", "{\"a\":\"\xC3\xA9\"}", true},
      {"four-byte character", "{\"a\":\"\xF0\x9F\x98\x80\"}", true},
      {"duplicate name", R"({"a":1,"a":1})", false},
      {"duplicate name, last differs", R"({"a":1,"a":2})", false},
      {"byte-order mark", "\xEF\xBB\xBF{\"a\":1}", false},
      {"overlong slash C0 AF", "{\"a\":\"\xC0\xAF\"}", false},
      {"overlong three bytes", "{\"a\":\"\xE0\x80\xAF\"}", false},
      {"encoded surrogate ED A0 80", "{\"a\":\"\xED\xA0\x80\"}", false},
      {"beyond U+10FFFF", "{\"a\":\"\xF4\x90\x80\x80\"}", false},
      {"stray continuation byte", "{\"a\":\"\x80\"}", false},
      {"cut sequence", "{\"a\":\"\xC3\"}", false},
      {"invalid UTF-8 in a name", "{\"\xC0\xAF\":1}", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(updaterReads(c.text), c.valid) << "updater: " << c.name;
    EXPECT_EQ(helperReadsManifest(c.text), c.valid) << "helper: " << c.name;
    EXPECT_EQ(runtime::internal::isCanonicalJson(c.text), c.valid) << "canonical: " << c.name;
  }
}

}  // namespace signed_json_interop_test
}  // namespace ferrow::transactions
