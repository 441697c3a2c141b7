#include "app/updater/ferrow/io/stage_provenance.hpp"

#include "app/updater/ferrow/core/feed/canonical_json.hpp"
#include "platform/base/errors.hpp"
#include "platform/crypto/sha256.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tarvik {
namespace {

using MarkerJson = nlohmann::ordered_json;

const std::string kMarkerNonce = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f0";
const std::string kMarkerShaA(64, 'a');
const std::string kMarkerShaB(64, 'b');

StagedUpdateProvenance sampleProvenance() {
  return {
      .nonce = kMarkerNonce,
      .packageId = "dev.tarvik.app",
      .descriptorSha256 = kMarkerShaA,
      .artifactSha256 = kMarkerShaB,
      .entries = {
          {.path = "app", .kind = StagedEntryKind::directory, .length = 0, .sha256 = {}, .target = {}},
          {.path = "app/caf\xC3\xA9", .kind = StagedEntryKind::file, .length = 3, .sha256 = kMarkerShaA, .target = {}},
          {.path = "current", .kind = StagedEntryKind::symlink, .length = 0, .sha256 = {}, .target = "app"}}};
}

std::string markerError(std::string_view bytes) {
  try {
    parseStagedUpdateProvenanceMarker(bytes);
    return "";
  } catch (const platform::FormatError& error) {
    return error.message();
  }
}

TEST(StageNonce, MadeFromRandomBytesWithVersionAndVariantForced) {
  StageNonceBytes zeros{};
  StageNonceBytes ones;
  ones.fill(0xFF);
  EXPECT_EQ(stageNonceFromBytes(zeros), "00000000-0000-4000-8000-000000000000");
  EXPECT_EQ(stageNonceFromBytes(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_TRUE(isStageNonce(stageNonceFromBytes(ones)));
}

TEST(StageNonce, RefusesEveryOtherShape) {
  EXPECT_TRUE(isStageNonce(kMarkerNonce));
  for (const std::string nonce : {"0F1E2D3C-4b5a-4978-8695-a4b3c2d1e0f0",  // upper case
                                  "0f1e2d3c-4b5a-5978-8695-a4b3c2d1e0f0",  // version 5
                                  "0f1e2d3c-4b5a-4978-c695-a4b3c2d1e0f0",  // variant c
                                  "0f1e2d3c-4b5a-4978-7695-a4b3c2d1e0f0",  // variant 7
                                  "0f1e2d3c4b5a-4978-8695-a4b3c2d1e0f0f", "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f",
                                  "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0g0", ""}) {
    EXPECT_FALSE(isStageNonce(nonce)) << nonce;
  }
}

TEST(StageRelativePath, RefusesEveryUnsafeForm) {
  for (const std::string valid : {"a", "a/b", ".ferrow_stage_provenance.json", "caf\xC3\xA9/x", "a..b"}) {
    EXPECT_NO_THROW(validateStageRelativePath(valid, "entry path")) << valid;
  }
  for (const std::string invalid :
       {"", "/a", "a/", "a\\b", "C:x", "z:", "a//b", "./a", "a/.", "a/../b", "..", "\xFF"}) {
    EXPECT_THROW(validateStageRelativePath(invalid, "entry path"), platform::FormatError) << invalid;
  }
  try {
    validateStageRelativePath("../x", "symlink target");
    FAIL();
  } catch (const platform::FormatError& error) {
    EXPECT_EQ(error.message(), "Invalid symlink target: ../x");
  }
}

TEST(StageProvenanceMarker, CanonicalBytesReadBackWithTheirDigest) {
  const StagedUpdateProvenance provenance = sampleProvenance();
  const std::string bytes = provenance.canonicalJson();
  EXPECT_EQ(bytes, "{\"artifactSha256\":\"" + kMarkerShaB + "\",\"descriptorSha256\":\"" + kMarkerShaA +
                       "\",\"entries\":[{\"kind\":\"directory\",\"length\":0,\"path\":\"app\"},"
                       "{\"kind\":\"file\",\"length\":3,\"path\":\"app/caf\xC3\xA9\",\"sha256\":\"" +
                       kMarkerShaA +
                       "\"},{\"kind\":\"symlink\",\"length\":0,\"path\":\"current\",\"target\":\"app\"}],"
                       "\"nonce\":\"" +
                       kMarkerNonce + "\",\"packageId\":\"dev.tarvik.app\",\"schemaVersion\":1}");
  const StagedUpdateProvenanceState state = parseStagedUpdateProvenanceMarker(bytes);
  EXPECT_EQ(state.provenance, provenance);
  EXPECT_EQ(state.sha256, platform::toHex(platform::sha256(bytes)));
  EXPECT_EQ(canonicalJsonSha256(provenance.toJson()), state.sha256);
}

TEST(StageProvenanceMarker, RefusesEveryOtherFormOfTheSameValues) {
  const std::string canonical = sampleProvenance().canonicalJson();
  MarkerJson reordered = MarkerJson::object();  // keys in the order the record lists them, not sorted
  const MarkerJson record = sampleProvenance().toJson();
  for (const auto& [key, value] : record.items()) reordered[key] = value;
  MarkerJson extra = MarkerJson::parse(canonical);
  extra["extra"] = 1;
  std::string escaped = canonical;
  escaped.replace(escaped.find("dev.tarvik"), 1, "\\u0064");
  for (const std::string& bytes : {MarkerJson::parse(canonical).dump(2), reordered.dump(), canonicalJsonBytes(extra),
                                   canonical + "\n", " " + canonical, escaped}) {
    EXPECT_EQ(markerError(bytes), "Stage provenance marker is not canonical.") << bytes;
  }
  for (const std::string& malformed :
       {canonical.substr(0, canonical.size() - 1), std::string("1e99999"), std::string("{\"schemaVersion\":1e400}")}) {
    EXPECT_FALSE(markerError(malformed).empty()) << malformed;
  }
  EXPECT_FALSE(markerError("{\"nonce\":\"\xFF\"}").empty());
}

TEST(StageProvenanceMarker, RefusesInvalidRecordsWithTheirReason) {
  struct Case {
    std::function<void(MarkerJson&)> change;
    std::string message;
  };
  const std::vector<Case> cases = {
      {[](MarkerJson& j) { j = MarkerJson::array(); }, "stage provenance must be an object."},
      {[](MarkerJson& j) { j["schemaVersion"] = 2; }, "Unsupported stage provenance schema."},
      {[](MarkerJson& j) { j.erase("schemaVersion"); }, "Unsupported stage provenance schema."},
      {[](MarkerJson& j) { j.erase("nonce"); }, "Stage provenance nonce is invalid."},
      {[](MarkerJson& j) { j["packageId"] = ""; }, "Stage provenance packageId is invalid."},
      {[](MarkerJson& j) { j["artifactSha256"] = 7; }, "Stage provenance artifactSha256 is invalid."},
      {[](MarkerJson& j) { j["nonce"] = "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F0"; }, "Stage provenance identity is invalid."},
      {[](MarkerJson& j) { j["packageId"] = "  "; }, "Stage provenance identity is invalid."},
      {[](MarkerJson& j) { j["descriptorSha256"] = std::string(64, 'A'); }, "Stage provenance SHA-256 is invalid."},
      {[](MarkerJson& j) { j["entries"] = MarkerJson::object(); }, "Stage provenance entries are invalid."},
      {[](MarkerJson& j) { j["entries"].push_back(j["entries"][2]); }, "Duplicate provenance path: current"},
      {[](MarkerJson& j) { std::swap(j["entries"][0], j["entries"][1]); }, "Stage provenance entries are not sorted."},
      {[](MarkerJson& j) { j["entries"][0] = "app"; }, "provenance entry must be an object."},
      {[](MarkerJson& j) { j["entries"][0]["path"] = "/app"; }, "Invalid entry path: /app"},
      {[](MarkerJson& j) { j["entries"][0].erase("kind"); }, "Stage provenance kind is invalid."},
      {[](MarkerJson& j) { j["entries"][1]["length"] = -1; }, "Provenance entry length is invalid."},
      {[](MarkerJson& j) { j["entries"][1]["length"] = 1.5; }, "Provenance entry length is invalid."},
      {[](MarkerJson& j) { j["entries"][1]["length"] = 18446744073709551615ull; }, "Provenance entry length is invalid."},
      {[](MarkerJson& j) { j["entries"][1].erase("sha256"); }, "Provenance file entry is invalid."},
      {[](MarkerJson& j) { j["entries"][1]["target"] = "app"; }, "Provenance file entry is invalid."},
      {[](MarkerJson& j) { j["entries"][0]["length"] = 1; }, "Provenance directory entry is invalid."},
      {[](MarkerJson& j) { j["entries"][2].erase("target"); }, "Provenance symlink entry is invalid."},
      {[](MarkerJson& j) { j["entries"][2]["target"] = "../etc"; }, "Invalid symlink target: ../etc"},
      {[](MarkerJson& j) { j["entries"][2]["kind"] = "fifo"; }, "Unsupported provenance entry kind: fifo"},
  };
  for (const auto& c : cases) {
    MarkerJson json = sampleProvenance().toJson();
    c.change(json);
    // Sorted and compact as the canonical writer makes it, which refuses the fraction and
    // the integer beyond 64 signed bits that some of these records hold.
    EXPECT_EQ(markerError(sortJsonValue(json).dump()), c.message);
  }
}

}  // namespace
}  // namespace tarvik
