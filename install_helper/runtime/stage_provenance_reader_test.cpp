#include "install_helper/runtime/stage_provenance_reader.hpp"

#include "install_helper/runtime/helper_services.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace ferrow::helper {
namespace stage_provenance_reader_test {

namespace fs = std::filesystem;
using runtime::internal::JsonValue;

const std::string kNonce = "0f8fad5b-d9cb-469f-a165-70867728950e";
const StageDigestFunction kDigest = [](std::string_view bytes) { return sha256Of(bytes); };

std::string messageOf(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "";
}

StageProvenanceMarker markerWith(StagedInventory entries) {
  return StageProvenanceMarker{.nonce = kNonce,
                               .packageId = "tarvik.desktop",
                               .descriptorSha256 = std::string(64, 'd'),
                               .artifactSha256 = std::string(64, 'e'),
                               .entries = std::move(entries)};
}

class StageTree : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "ferrow-stages-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    parent_ = pattern;
    stage_ = parent_ / ("ferrow_stage_" + kNonce);
    fs::create_directories(stage_ / "bin");
    fs::create_directories(stage_ / "lib-extra");
    put("bin/tarvik", "binary");
    put("lib-extra/x", "");
    put("lib", "library");
  }
  void TearDown() override { fs::remove_all(parent_); }

  void put(const std::string& relative, const std::string& bytes) {
    std::ofstream(stage_ / relative, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Writes the marker of the tree as it is now and returns its digest.
  std::string seal() {
    const std::string text =
        runtime::internal::serializeCanonicalJson(markerWith(buildStageInventory(stage_.string(), kDigest)).toJson());
    put(std::string(kStageProvenanceFileName), text);
    return sha256HexOf(text);
  }

  fs::path parent_;
  fs::path stage_;
};

TEST_F(StageTree, AStageVerifiesAgainstItsOwnMarker) {
  const std::string digest = seal();
  const VerifiedStageProvenance verified = verifyStageProvenance(stage_.string(), digest, kDigest);
  EXPECT_EQ(verified.markerSha256, digest);
  std::vector<std::string> paths;
  for (const auto& e : verified.marker.entries) paths.push_back(e.path);
  EXPECT_EQ(paths, (std::vector<std::string>{"bin", "bin/tarvik", "lib", "lib-extra", "lib-extra/x"}));
  EXPECT_EQ(verified.marker.entries[1].sha256, sha256HexOf("binary"));

  EXPECT_EQ(messageOf([&] { verifyStageProvenance(stage_.string(), std::string(64, 'A'), kDigest); }),
            "Expected stage provenance SHA-256 is invalid.");
  EXPECT_EQ(messageOf([&] { verifyStageProvenance(stage_.string(), std::string(64, 'a'), kDigest); }),
            "Stage provenance marker digest changed.");
  EXPECT_EQ(messageOf([&] { buildStageInventory(stage_.string(), nullptr); }), "Stage SHA-256 is required.");
}

TEST_F(StageTree, AnyChangeToTheLiveTreeIsRefused) {
  const std::function<void()> changes[] = {
      [&] { fs::create_directory(stage_ / "empty"); },
      [&] { put("bin/tarvik", "binarY"); },
      [&] { fs::rename(stage_ / "lib", stage_ / "lib2"); },
      [&] { put("bin/.ferrow_stage_provenance.json", "deeper markers are ordinary files"); },
  };
  for (const auto& change : changes) {
    TearDown();
    SetUp();
    const std::string digest = seal();
    change();
    EXPECT_EQ(messageOf([&] { verifyStageProvenance(stage_.string(), digest, kDigest); }), "Staged update inventory changed.");
  }
}

TEST_F(StageTree, LinksHardLinksAndForeignNamesAreRefused) {
  std::string digest = seal();
  fs::create_symlink("lib", stage_ / "alias");
  EXPECT_EQ(messageOf([&] { verifyStageProvenance(stage_.string(), digest, kDigest); }), "Staged reparse points are unsafe.");
  // Even a marker that lists the link as a link does not make it acceptable.
  fs::remove(stage_ / "alias");
  StagedInventory listed = buildStageInventory(stage_.string(), kDigest);
  listed.insert(listed.begin(), {"alias", "symlink", 0, "", "lib"});
  put(std::string(kStageProvenanceFileName), runtime::internal::serializeCanonicalJson(markerWith(listed).toJson()));
  fs::create_symlink("lib", stage_ / "alias");
  EXPECT_EQ(messageOf([&] { buildStageInventory(stage_.string(), kDigest); }), "Staged reparse points are unsafe.");
  fs::remove(stage_ / "alias");

  digest = seal();
  fs::create_hard_link(stage_ / "lib", parent_ / "outside");
  EXPECT_EQ(messageOf([&] { verifyStageProvenance(stage_.string(), digest, kDigest); }), "Staged hard links are unsafe.");
  fs::remove(parent_ / "outside");

  fs::create_directory_symlink(stage_, parent_ / ("ferrow_stage_" + std::string(36, 'x')));
  EXPECT_EQ(messageOf([&] { readStageProvenanceMarker((parent_ / ("ferrow_stage_" + std::string(36, 'x'))).string()); }),
            "Stage root must be a real non-reparse directory.");
  fs::rename(stage_, parent_ / ("ferrow_stage_" + std::string("7c9e6679-7425-40de-944b-e07fc1f90ae7")));
  EXPECT_EQ(messageOf([&] { readStageProvenanceMarker((parent_ / "ferrow_stage_7c9e6679-7425-40de-944b-e07fc1f90ae7").string()); }),
            "Stage provenance marker is not canonical or nonce-bound.");
}

TEST_F(StageTree, AnEmptyStageVerifies) {
  fs::remove_all(stage_);
  fs::create_directory(stage_);
  const std::string digest = seal();
  EXPECT_TRUE(verifyStageProvenance(stage_.string(), digest, kDigest).marker.entries.empty());
}

TEST_F(StageTree, OnlyTheCanonicalMarkerIsRead) {
  const std::string text = runtime::internal::serializeCanonicalJson(markerWith({}).toJson());
  const std::string notCanonical = "Stage provenance marker is not canonical or nonce-bound.";
  const std::pair<std::string, std::string> cases[] = {
      {text.substr(0, text.size() - 1) + ",\"zExtra\":1}", notCanonical},
      {"{\"artifactSha256\": " + text.substr(std::string("{\"artifactSha256\":").size()), notCanonical},
      {"{\"schemaVersion\":1," + text.substr(1, text.size() - 20) + "}", notCanonical},
      {text + "\n", notCanonical},
  };
  for (const auto& [bytes, message] : cases) {
    put(std::string(kStageProvenanceFileName), bytes);
    EXPECT_EQ(messageOf([&] { readStageProvenanceMarker(stage_.string()); }), message) << bytes;
  }
}

TEST(StageProvenanceMarkerTest, EntryRules) {
  auto parse = [](const StagedInventory& entries) {
    return messageOf([&] { parseStageProvenanceMarker(markerWith(entries).toJson()); });
  };
  const std::string h(64, 'a');
  EXPECT_EQ(parse({{"a", "directory", 0, "", ""}, {"a-b", "file", 1, h, ""}, {"a/b", "file", 0, h, ""}}), "");
  const std::pair<StagedInventory, std::string> cases[] = {
      {{{"a/b", "file", 0, h, ""}, {"a", "directory", 0, "", ""}}, "Stage provenance entries are not unique and sorted."},
      {{{"a", "file", 0, h, ""}, {"a", "file", 0, h, ""}}, "Stage provenance entries are not unique and sorted."},
      {{{"a", "directory", 1, "", ""}}, "Stage provenance directory entry is invalid."},
      {{{"a", "file", -1, h, ""}}, "Stage provenance file entry is invalid."},
      {{{"a", "file", 0, std::string(64, 'A'), ""}}, "Stage provenance file entry is invalid."},
      {{{"a", "symlink", 0, "", "../x"}}, "Invalid symlink target."},
      {{{"a", "symlink", 1, "", "x"}}, "Stage provenance symlink entry is invalid."},
      {{{"a", "device", 0, "", ""}}, "Unsupported stage provenance entry."},
  };
  for (const auto& [entries, message] : cases) EXPECT_EQ(parse(entries), message) << entries.front().path;
  for (const char* bad : {"", "/a", "a/", "a//b", "a/./b", "a/../b", "a\\b", "C:a", "..", "."}) {
    EXPECT_EQ(parse({{bad, "directory", 0, "", ""}}), "Invalid provenance path.") << bad;
  }

  JsonValue withSha = markerWith({{"a", "directory", 0, "", ""}}).toJson();
  withSha.object["entries"].array[0].object["sha256"] = JsonValue::fromString(h);
  EXPECT_EQ(messageOf([&] { parseStageProvenanceMarker(withSha); }), "Stage provenance directory entry is invalid.");
  JsonValue schema = markerWith({}).toJson();
  schema.object["schemaVersion"] = JsonValue::fromInteger(2);
  EXPECT_EQ(messageOf([&] { parseStageProvenanceMarker(schema); }), "Unsupported stage provenance schema.");
  StageProvenanceMarker badNonce = markerWith({});
  badNonce.nonce = "0f8fad5b-d9cb-169f-a165-70867728950e";
  EXPECT_EQ(messageOf([&] { parseStageProvenanceMarker(badNonce.toJson()); }), "Stage provenance identity is invalid.");
}

}  // namespace stage_provenance_reader_test
}  // namespace ferrow::helper
