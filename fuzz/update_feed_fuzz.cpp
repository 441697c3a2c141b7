// The updater's feed readers: the first byte picks the release index or the release
// descriptor, the rest is the downloaded document. Every document is read whole or refused
// with the feed's own errors; what was read has a canonical signed form that reads back to
// the same bytes, and checking its signature never throws.
#include "app/updater/ferrow/core/feed/feed_fields.hpp"
#include "app/updater/ferrow/core/feed/release_descriptor.hpp"
#include "app/updater/ferrow/core/feed/release_index.hpp"
#include "app/updater/ferrow/core/release_signatures.hpp"
#include "fuzz/fuzz_check.hpp"
#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace tarvik;

const ReleasePublicKeys& fuzzKeys() {
  static const ReleasePublicKeys keys{{"release-0123456789abcdef01234567", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA="}};
  return keys;
}

template <typename Record>
std::string canonicalRoundTrip(const Record& record) {
  const std::string bytes = record.canonicalSignatureBytes();
  const auto again = Record::fromJson(nlohmann::ordered_json::parse(bytes));
  FUZZ_CHECK(again.canonicalSignatureBytes() == bytes);
  return bytes;
}

void readFeedDocument(std::uint8_t kind, std::string_view text) {
  const auto json = nlohmann::ordered_json::parse(text, nullptr, false);
  if (json.is_discarded()) return;
  if (kind % 2 == 0) {
    const auto index = ReleaseIndex::fromJson(json);
    canonicalRoundTrip(index);
    static const Ed25519ReleaseIndexSignatureVerifier verifier(fuzzKeys());
    verifier.verify(index);
    try {
      const auto item = selectReleaseIndexItem(DesktopVersionInfo::fromParts("1.0.0", "1"), index, "linux", "stable");
      FUZZ_CHECK(!item || (item->platform == "linux" && item->channel == "stable"));
    } catch (const platform::FormatError&) {
    }
  } else {
    const auto descriptor = ReleaseDescriptor::fromJson(json);
    canonicalRoundTrip(descriptor);
    static const ArtifactVerifier verifier(requireEd25519Signature(fuzzKeys()));
    try {
      verifier.verifyDescriptor(descriptor);
    } catch (const platform::StateError&) {
    } catch (const platform::UnsupportedError&) {
    } catch (const platform::FormatError&) {
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  try {
    readFeedDocument(data[0], std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
  } catch (const platform::FormatError&) {
  } catch (const FeedTypeError&) {
  }
  return 0;
}
