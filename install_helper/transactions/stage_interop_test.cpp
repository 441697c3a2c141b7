// The application's stage writer and the helper's stage reader agree: a stage the updater
// made verifies on the helper's side, and one changed byte fails it.
#include "app/updater/ferrow/core/feed/canonical_json.hpp"
#include "app/updater/ferrow/core/feed/release_descriptor.hpp"
#include "app/updater/ferrow/io/update_stage.hpp"
#include "install_helper/runtime/canonical_json.hpp"
#include "install_helper/runtime/helper_services.hpp"
#include "install_helper/runtime/release_descriptor_fixture.hpp"
#include "install_helper/runtime/stage_provenance_reader.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace ferrow::transactions {
namespace stage_interop_test {

namespace fs = std::filesystem;

TEST(StageInterop, AStageTheUpdaterWroteVerifiesOnTheHelpersSide) {
  std::string pattern = (fs::temp_directory_path() / "ferrow-interop-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const fs::path parent = pattern;
  const fs::path stage = tarvik::createOwnedStagingDirectoryBlocking(parent);
  fs::create_directories(stage / "app/bin");
  std::ofstream(stage / "app/bin/tarvik", std::ios::binary) << "#!/bin/sh\necho tarvik\n";
  std::ofstream(stage / "app/readme-1.txt", std::ios::binary) << "readme";
  const std::string nonce = stage.filename().string().substr(std::string(helper::kStageNamePrefix).size());
  const tarvik::StagedUpdateProvenanceState written = tarvik::writeStagedUpdateProvenanceBlocking(
      {.artifactSha256 = std::string(64, 'a'), .descriptorSha256 = std::string(64, 'd'), .nonce = nonce,
       .packageId = "tarvik.desktop"},
      stage);
  const helper::StageDigestFunction digest = [](std::string_view bytes) { return helper::sha256Of(bytes); };
  const helper::VerifiedStageProvenance verified = helper::verifyStageProvenance(stage.string(), written.sha256, digest);
  EXPECT_EQ(verified.marker.packageId, "tarvik.desktop");
  EXPECT_EQ(verified.marker.entries.size(), 4u);

  std::ofstream(stage / "app/readme-1.txt", std::ios::binary | std::ios::trunc) << "readmE";
  try {
    helper::verifyStageProvenance(stage.string(), written.sha256, digest);
    ADD_FAILURE() << "a changed stage verified";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Staged update inventory changed.");
  }
  fs::remove_all(parent);
}

// The updater signs and stages with its canonical form, and the helper checks the same
// bytes with its own reading: on every value, names beyond the Basic Multilingual Plane
// among them, both give one text.
TEST(StageInterop, TheUpdatersAndTheHelpersCanonicalFormsAreTheSameBytes) {
  const char* texts[] = {
      R"({"b":1,"a":{"d":[1,{"z":true,"Z":null}],"c":"x"},"A":-9223372036854775808})",
      R"({"\uFF61":1,"\uD83D\uDE00":2,"\uE000":3,"\uD7FF":4,"z":5,"\u00E9":6})",
      R"({"x\uD834\uDD1E":{"\uFFFD":[],"\uDBFF\uDFFF":{}},"x\uFB01":"\uD83D\uDE00 \u001f\\ \""})",
      R"({"minimumOS":{"linux":"6.1","windows":"10.0"},"signature":{"algorithm":"ed25519","value":""}})",
      R"(["tab\tand\nline",0,true,false,null,"\/"])",
  };
  for (const char* text : texts) {
    const std::string app = tarvik::canonicalJsonBytes(nlohmann::ordered_json::parse(text));
    const std::string helper = runtime::internal::serializeCanonicalJson(runtime::internal::parseJson(text));
    EXPECT_EQ(app, helper) << text;
    EXPECT_TRUE(runtime::internal::isCanonicalJson(app)) << app;
  }
}

// The descriptor the updater stages beside the artifact is, byte for byte, the one the
// helper rebuilds from its reading of it, and both sign over the same text.
TEST(StageInterop, TheStagedDescriptorIsTheOneTheHelperRebuilds) {
  using runtime::internal::JsonValue;
  runtime::internal::JsonObject members = runtime::internal::testing::validDescriptorMembers();
  runtime::internal::JsonObject minimumOS;
  for (const char* name : {"linux", "\xEF\xBD\xA1", "\xF0\x9F\x98\x80", "\xEE\x80\x80"}) {
    minimumOS[name] = JsonValue::fromString("6.1");
  }
  members["minimumOS"] = JsonValue::fromObject(std::move(minimumOS));
  runtime::internal::JsonObject delta;
  delta["fromVersion"] = JsonValue::fromString("1.2.0");
  delta["kind"] = JsonValue::fromString("bsdiff");
  delta["url"] = JsonValue::fromString("https://releases.example/ferrow-1.2.0-1.3.0.bsdiff");
  delta["sha256"] = JsonValue::fromString(std::string(64, 'd'));
  delta["length"] = JsonValue::fromInteger(77);
  members["deltaArtifacts"] = JsonValue::fromArray({JsonValue::fromObject(std::move(delta))});
  const runtime::internal::testing::TestSigningKey key{5};
  const std::string feedText = runtime::internal::testing::signedDescriptorText(members, key);

  const tarvik::ReleaseDescriptor descriptor = tarvik::ReleaseDescriptor::fromJson(nlohmann::ordered_json::parse(feedText));
  const std::string staged = descriptor.canonicalManifestBytes();
  const runtime::internal::ReleaseDescriptorRecord read = runtime::internal::parseReleaseDescriptor(staged);
  EXPECT_EQ(runtime::internal::serializeCanonicalJson(read.normalizedJson), staged);
  EXPECT_EQ(staged, feedText);
  EXPECT_EQ(read.canonicalSignatureText(), descriptor.canonicalSignatureBytes());
}

}  // namespace stage_interop_test
}  // namespace ferrow::transactions
