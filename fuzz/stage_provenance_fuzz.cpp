// The stage provenance marker reader: any bytes are read or refused with a format error.
// A marker that is read is exactly the canonical form of what it holds, its digest is that
// of its bytes, its entries are unique valid paths in strict byte order, and it reads back
// to the same record.
#include "app/updater/ferrow/io/stage_provenance.hpp"
#include "fuzz/fuzz_check.hpp"
#include "platform/base/errors.hpp"
#include "platform/crypto/content_hash.hpp"
#include "platform/crypto/sha256.hpp"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  tarvik::StagedUpdateProvenanceState state;
  try {
    state = tarvik::parseStagedUpdateProvenanceMarker(bytes);
  } catch (const tarvik::platform::FormatError&) {
    return 0;
  }
  const auto& provenance = state.provenance;
  FUZZ_CHECK(provenance.canonicalJson() == bytes);
  FUZZ_CHECK(state.sha256 == tarvik::platform::toHex(tarvik::platform::sha256(bytes)));
  FUZZ_CHECK(tarvik::isStageNonce(provenance.nonce));
  FUZZ_CHECK(tarvik::platform::isContentHashHex(provenance.descriptorSha256) &&
             tarvik::platform::isContentHashHex(provenance.artifactSha256));
  tarvik::validateOwnedStageName(std::string(tarvik::kStageNamePrefix) + provenance.nonce, provenance.nonce);
  for (std::size_t i = 0; i < provenance.entries.size(); ++i) {
    const auto& entry = provenance.entries[i];
    tarvik::validateStageRelativePath(entry.path, "entry path");
    FUZZ_CHECK(i == 0 || provenance.entries[i - 1].path < entry.path);
    FUZZ_CHECK(entry.length >= 0);
    FUZZ_CHECK(entry.sha256.has_value() == (entry.kind == tarvik::StagedEntryKind::file));
    FUZZ_CHECK(entry.target.has_value() == (entry.kind == tarvik::StagedEntryKind::symlink));
    FUZZ_CHECK(entry.kind == tarvik::StagedEntryKind::file || entry.length == 0);
  }
  FUZZ_CHECK(tarvik::parseStagedUpdateProvenanceMarker(provenance.canonicalJson()) == state);
  return 0;
}
