#include "install_helper/runtime/release_descriptor.hpp"

#include "install_helper/runtime/release_descriptor_fixture.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace ferrow::runtime::internal {
namespace release_descriptor_test {

using testing::signedDescriptorText;
using testing::TestSigningKey;
using testing::validDescriptorMembers;

template <typename Call>
std::string jsonErrorOf(Call call) {
  try {
    call();
  } catch (const JsonError& error) {
    return error.what();
  }
  return "";
}

std::string textOf(const JsonObject& members) { return serializeCanonicalJson(JsonValue::fromObject(members)); }

std::string errorAfter(const std::function<void(JsonObject&)>& change) {
  JsonObject members = validDescriptorMembers();
  change(members);
  return jsonErrorOf([&] { parseReleaseDescriptor(textOf(members)); });
}

std::function<void(JsonObject&)> set(std::string name, JsonValue value) {
  return [name, value](JsonObject& members) { members[name] = value; };
}
std::function<void(JsonObject&)> setIn(std::string parent, std::string name, JsonValue value) {
  return [parent, name, value](JsonObject& members) { members[parent].object[name] = value; };
}
JsonValue str(std::string text) { return JsonValue::fromString(std::move(text)); }

TEST(ReleaseDescriptor, NormalizedFormReproducesNormalizedInput) {
  const std::string text = textOf(validDescriptorMembers());
  const ReleaseDescriptorRecord record = parseReleaseDescriptor(text);
  EXPECT_EQ(serializeCanonicalJson(record.normalizedJson), text);
  EXPECT_EQ(record.buildNumber, 43);
  EXPECT_EQ(record.artifact.kind, "zip");
  ASSERT_TRUE(record.signature);
  EXPECT_EQ(record.signature->publicKeyId, "release-2026");
}

TEST(ReleaseDescriptor, DefaultsTrimsAndDroppedMembersChangeTheNormalizedText) {
  struct Case {
    std::string name;
    std::function<void(JsonObject&)> change;
    bool sameText;
  };
  const Case cases[] = {
      {"no channel", [](JsonObject& m) { m.erase("channel"); }, false},
      {"extra member", set("comment", str("x")), false},
      {"empty minimumOS", set("minimumOS", JsonValue::fromObject({})), false},
      {"empty deltaArtifacts", set("deltaArtifacts", JsonValue::fromArray({})), false},
      {"spaced version", set("version", str(" 1.3.0")), false},
      {"generatedAt without fraction", set("generatedAt", str("2026-12-01T10:00:00Z")), false},
      {"appName with outer spaces", set("appName", str(" Ferrow ")), true},
      {"build 0", set("buildNumber", JsonValue::fromInteger(0)), true},
      {"no build", [](JsonObject& m) { m.erase("buildNumber"); }, true},
      {"no signature", [](JsonObject& m) { m.erase("signature"); }, true},
      {"artifact length 0", setIn("artifact", "length", JsonValue::fromInteger(0)), true},
      {"url a:b", setIn("artifact", "url", str("a:b")), true},
      {"minimumOS", set("minimumOS", JsonValue::fromObject({{"linux", str("6.1")}})), true},
  };
  for (const Case& c : cases) {
    JsonObject members = validDescriptorMembers();
    c.change(members);
    const std::string text = textOf(members);
    const ReleaseDescriptorRecord record = parseReleaseDescriptor(text);
    EXPECT_EQ(serializeCanonicalJson(record.normalizedJson) == text, c.sameText) << c.name;
  }
  JsonObject members = validDescriptorMembers();
  members.erase("channel");
  EXPECT_EQ(parseReleaseDescriptor(textOf(members)).channel, "stable");
}

TEST(ReleaseDescriptor, FaultsInOrderOfReading) {
  JsonObject delta;
  delta["fromVersion"] = str("1.2.0");
  delta["kind"] = str("bsdiff");
  delta["url"] = str("https://x/d");
  delta["sha256"] = str(std::string(64, '0'));
  delta["length"] = JsonValue::fromInteger(5);
  auto deltaWith = [&](std::string name, JsonValue value) {
    JsonObject changed = delta;
    changed[name] = std::move(value);
    return set("deltaArtifacts", JsonValue::fromArray({JsonValue::fromObject(changed)}));
  };
  const std::pair<std::function<void(JsonObject&)>, std::string> cases[] = {
      {set("schemaVersion", JsonValue::fromInteger(2)), "Descriptor schema must be 3."},
      {set("schemaVersion", str("3")), "Expected JSON integer."},
      {[](JsonObject& m) { m.erase("packageId"); }, "Missing JSON key: packageId"},
      {set("packageId", str(" \t")), "Empty JSON string: packageId"},
      {set("appName", str(" ")), "Empty JSON string: appName"},
      {set("appName", str("")), "Empty JSON string: appName"},
      {set("version", str("1.2")), "Version needs three components."},
      {set("version", str("1.2.3.4")), "Version needs three components."},
      {set("version", str("1.2.3+7+8")), "Invalid version build metadata."},
      {set("version", str("1.2.3-")), "Empty prerelease identifier."},
      {set("version", str("1.2.3-a..b")), "Empty prerelease identifier."},
      {set("version", str("v1.2.3")), "Invalid semantic version component."},
      {set("version", str("  ")), "Empty JSON string: version"},
      {set("buildNumber", JsonValue::fromInteger(-1)), "Negative descriptor build."},
      {set("channel", str("  ")), "Empty JSON string: channel"},
      {setIn("artifact", "kind", str("tarball")), "Unsupported artifact kind: tarball"},
      {setIn("artifact", "url", str(":x")), "Artifact URL is not absolute."},
      {setIn("artifact", "url", str("abc")), "Artifact URL is not absolute."},
      {setIn("artifact", "sha256", str(std::string(64, 'E'))), "Invalid artifact SHA-256."},
      {setIn("artifact", "length", JsonValue::fromInteger(-1)), "Invalid artifact length."},
      {setIn("artifact", "url", str("")), "Empty JSON string: url"},
      {setIn("install", "strategy", str(" ")), "Empty JSON string: strategy"},
      {setIn("signature", "algorithm", str("")), "Empty JSON string: algorithm"},
      {setIn("signature", "value", JsonValue()), "Expected JSON string."},
      {set("minimumUpdaterVersion", str("1.0")), "Version needs three components."},
      {set("minimumOS", JsonValue::fromObject({{" ", str("6.1")}})), "Invalid minimum OS entry."},
      {set("minimumOS", JsonValue::fromObject({{"linux", str(" ")}})), "Invalid minimum OS entry."},
      {deltaWith("fromVersion", str(" ")), "Invalid delta artifact identity."},
      {deltaWith("kind", str("zip")), "Invalid delta artifact identity."},
      {deltaWith("url", str("d")), "Delta artifact URL is not absolute."},
      {deltaWith("sha256", str("0")), "Invalid delta artifact SHA-256."},
      {deltaWith("length", JsonValue::fromInteger(-1)), "Invalid delta artifact length."},
      {set("generatedAt", str("")), "Empty JSON string: generatedAt"},
      {set("generatedAt", str("2026-12-01 10:00:00Z")), "Invalid ISO-8601 instant."},
      {set("platform", str("macos")), ""},
      {setIn("install", "strategy", str("pkgInstaller")), "PKG strategy requires a PKG artifact."},
  };
  for (const auto& [change, error] : cases) EXPECT_EQ(errorAfter(change), error) << error;
  EXPECT_EQ(jsonErrorOf([] { parseReleaseDescriptor("[]"); }), "Expected JSON object.");
  EXPECT_EQ(errorAfter(deltaWith("fromVersion", str("not a version"))), "");
}

TEST(ReleaseDescriptor, AReleaseIsNewerOnlyWhenNeitherVersionNorBuildGoesBack) {
  const struct {
    const char* version;
    std::int64_t build;
    const char* installed;
    std::int64_t installedBuild;
    bool newer;
  } cases[] = {
      {"1.1.0", 42, "1.0.0", 41, true},
      {"1.0.0", 42, "1.0.0", 41, true},         // a rebuild of the same version
      {"1.0.1", 41, "1.0.0", 41, true},
      {"0.9.0", 40, "1.0.0", 41, false},        // a downgrade
      {"1.0.0", 41, "1.0.0", 41, false},        // the same release
      {"1.0.0+7", 41, "1.0.0", 41, false},      // build metadata is no version
      {"1.1.0", 40, "1.0.0", 41, false},        // the build goes back
      {"0.9.9", 99, "1.0.0", 41, false},        // the version goes back
      {"1.0.0", 41, "1.0.0-rc.2", 41, true},    // a release after its pre-release
      {"1.0.0-rc.10", 41, "1.0.0-rc.9", 41, true},
      {"1.0.0-rc.9", 41, "1.0.0-rc.10", 41, false},
      {"1.0.0-rc", 41, "1.0.0-9", 41, true},    // words above numbers
      {"1.0.0-rc.1", 41, "1.0.0-rc", 41, true}, // a longer list after a shorter one
      {"10.0.0", 41, "9.0.0", 41, true},
      {"garbage", 50, "1.0.0", 41, false},
      {"1.1.0", 42, "", 41, false},
      {"1.1.0", 42, "1.0.0", -1, false},
      {"1.0.99999999999999999999", 42, "1.0.99999999999999999998", 41, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isNewerRelease(c.version, c.build, c.installed, c.installedBuild), c.newer)
        << c.version << " " << c.build << " over " << c.installed << " " << c.installedBuild;
  }
}

TEST(ReleaseDescriptor, SemanticVersions) {
  const SemanticVersion version = parseSemanticVersion(" 1.2.3-beta.1+7.x ");
  EXPECT_EQ(version.text, "1.2.3-beta.1+7.x");
  EXPECT_EQ(version.major, 1);
  EXPECT_EQ(version.patch, 3);
  EXPECT_EQ(version.prerelease, (std::vector<std::string>{"beta", "1"}));
  EXPECT_EQ(version.buildNumber, 7);
  EXPECT_FALSE(parseSemanticVersion("1.2.3+").buildNumber);
  EXPECT_FALSE(parseSemanticVersion("1.2.3+x7").buildNumber);
  EXPECT_EQ(parseSemanticVersion("01.2.3").major, 1);
  EXPECT_TRUE(parseSemanticVersion("1.2.3-rc+build-5").prerelease == std::vector<std::string>{"rc"});
  EXPECT_EQ(jsonErrorOf([] { parseSemanticVersion(""); }), "Version must not be empty.");
  EXPECT_EQ(jsonErrorOf([] { parseSemanticVersion("1.x.3"); }), "Invalid semantic version component.");
  EXPECT_EQ(jsonErrorOf([] { parseSemanticVersion("1.-2.3"); }), "Version needs three components.");
  // Components longer than 64 bits pass; the number is never converted past its range.
  EXPECT_EQ(parseVersionComponent("99999999999999999999999999"), INT64_MAX);
  EXPECT_EQ(parseVersionComponent("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(parseVersionComponent("0009"), 9);
  EXPECT_EQ(parseSemanticVersion("1.2.184467440737095516160").patch, INT64_MAX);
  EXPECT_EQ(jsonErrorOf([] { parseVersionComponent("+1"); }), "Invalid semantic version component.");
  EXPECT_EQ(jsonErrorOf([] { parseVersionComponent(""); }), "Invalid semantic version component.");
}

TEST(ReleaseDescriptor, IsoInstants) {
  const std::pair<std::string, std::string> cases[] = {
      {"2024-02-29T12:00:00Z", "2024-02-29T12:00:00.000Z"},
      {"2026-12-01T10:00:00.5+02:00", "2026-12-01T08:00:00.500Z"},
      {"2026-12-01T10:00:00.123456Z", "2026-12-01T10:00:00.123456Z"},
      {"2026-12-01T10:00:00.1234567Z", "2026-12-01T10:00:00.123456Z"},
      {"2026-12-01T10:00:00.120Z", "2026-12-01T10:00:00.120Z"},
      {"1969-12-31T23:59:59Z", "1969-12-31T23:59:59.000Z"},
      {"0000-01-01T00:00:00Z", "0000-01-01T00:00:00.000Z"},
      {"9999-12-31T23:59:59-01:30", "10000-01-01T01:29:59.000Z"},
      {"2000-02-29T00:00:00Z", "2000-02-29T00:00:00.000Z"},
  };
  for (const auto& [input, output] : cases) EXPECT_EQ(formatIsoInstant(parseIsoInstant(input)), output) << input;
  EXPECT_EQ(parseIsoInstant("1970-01-01T00:00:01.000001Z"), (IsoInstant{1, 1}));
  EXPECT_EQ(parseIsoInstant("1969-12-31T23:59:59Z").epochSeconds, -1);

  const std::pair<std::string, std::string> faults[] = {
      {"2023-02-29T00:00:00Z", "Invalid ISO-8601 instant."},
      {"1900-02-29T00:00:00Z", "Invalid ISO-8601 instant."},
      {"2026-12-01T24:00:00Z", "Invalid ISO-8601 instant."},
      {"2026-12-01T10:00:60Z", "Invalid ISO-8601 instant."},
      {"2026-12-01T10:00:00z", "Invalid ISO-8601 instant."},
      {"2026-12-01T10:00:00.Z", "Invalid ISO-8601 instant."},
      {"2026-12-01T10:00:00.", "Invalid ISO-8601 instant."},
      {"2026-12-01T10:00:00+0100", "Invalid ISO-8601 instant."},
      {"2026-12-01T10:00:00+24:00", "Invalid ISO-8601 instant."},
      {"2026-12-01T10:00:00Zx", "Invalid ISO-8601 instant."},
      {"2026-12-01T10:00:00", "Invalid ISO-8601 instant."},
      {"2026-13-01T10:00:00Z", "Invalid ISO-8601 instant."},
      {"2026-00-01T10:00:00Z", "Invalid ISO-8601 instant."},
      {"2026-1a-01T10:00:00Z", "Invalid semantic version component."},
      {"2026-12-01T10:00:00+0a:00", "Invalid semantic version component."},
  };
  for (const auto& [input, error] : faults) EXPECT_EQ(jsonErrorOf([&] { parseIsoInstant(input); }), error) << input;
}

TEST(ReleaseDescriptor, StrictBase64) {
  EXPECT_EQ(decodeStrictBase64("QQ=="), "A");
  EXPECT_EQ(decodeStrictBase64("QUI="), "AB");
  EXPECT_EQ(decodeStrictBase64("QUJD"), "ABC");
  EXPECT_EQ(decodeStrictBase64("+/+/"), "\xfb\xff\xbf");
  const std::pair<std::string, std::string> faults[] = {
      {"", "Invalid base64 length."},
      {"QUJ", "Invalid base64 length."},
      {"QR==", "Non-canonical base64 padding bits."},
      {"QUJ=", "Non-canonical base64 padding bits."},
      {"=QUJ", "Invalid base64 padding."},
      {"Q=UJ", "Invalid base64 padding."},
      {"QU=J", "Invalid base64 padding."},
      {"QQ==QUJD", "Invalid base64 padding."},
      {"QUI=QUJD", "Invalid base64 padding."},
      {"QUJ-", "Invalid base64 byte."},
      {"QUJ_", "Invalid base64 byte."},
      {"QU J", "Invalid base64 byte."},
  };
  for (const auto& [input, error] : faults) EXPECT_EQ(jsonErrorOf([&] { decodeStrictBase64(input); }), error) << input;
}

TEST(ReleaseDescriptor, SignatureVerifiesOnlyUnderItsOwnKey) {
  const TestSigningKey key(7);
  const TestSigningKey otherKey(8);
  const std::map<std::string, std::string> keys = {{"release-2026", key.publicKeyBytes()}};
  const std::string text = signedDescriptorText(validDescriptorMembers(), key);
  const ReleaseDescriptorRecord record = parseReleaseDescriptor(text);
  EXPECT_EQ(serializeCanonicalJson(record.normalizedJson), text);
  EXPECT_TRUE(record.verifySignature(keys));
  EXPECT_NE(record.canonicalSignatureText().find("\"value\":\"\""), std::string::npos);

  // One byte of signed content changed.
  JsonObject changed = parseJson(text).object;
  changed["appName"] = str("Ferrox");
  EXPECT_FALSE(parseReleaseDescriptor(textOf(changed)).verifySignature(keys));
  // Another key, under the same id, and a key id the map lacks.
  EXPECT_FALSE(record.verifySignature({{"release-2026", otherKey.publicKeyBytes()}}));
  EXPECT_FALSE(record.verifySignature({{"release-2027", key.publicKeyBytes()}}));
  // Keys of 31 and 33 bytes.
  EXPECT_FALSE(record.verifySignature({{"release-2026", key.publicKeyBytes().substr(1)}}));
  EXPECT_FALSE(record.verifySignature({{"release-2026", key.publicKeyBytes() + "x"}}));
  // "Ed25519" with a capital E.
  ReleaseDescriptorRecord capital = record;
  capital.signature->algorithm = "Ed25519";
  EXPECT_FALSE(capital.verifySignature(keys));
  // A signature of 63 bytes, and one that is not strict base64.
  ReleaseDescriptorRecord shortSignature = record;
  const std::string bytes = decodeStrictBase64(record.signature->value);
  std::string encoded(sodium_base64_ENCODED_LEN(63, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(encoded.data(), encoded.size(), reinterpret_cast<const unsigned char*>(bytes.data()), 63,
                    sodium_base64_VARIANT_ORIGINAL);
  encoded.resize(encoded.find('\0'));
  shortSignature.signature->value = encoded;
  EXPECT_EQ(decodeStrictBase64(encoded).size(), 63u);
  EXPECT_FALSE(shortSignature.verifySignature(keys));
  ReleaseDescriptorRecord urlSafe = record;
  std::replace(urlSafe.signature->value.begin(), urlSafe.signature->value.end(), '+', '-');
  std::replace(urlSafe.signature->value.begin(), urlSafe.signature->value.end(), '/', '_');
  if (urlSafe.signature->value != record.signature->value) {
    EXPECT_FALSE(urlSafe.verifySignature(keys));
  }
  // No signature at all.
  JsonObject unsigned_ = validDescriptorMembers();
  unsigned_.erase("signature");
  EXPECT_FALSE(parseReleaseDescriptor(textOf(unsigned_)).verifySignature(keys));
}

}  // namespace release_descriptor_test
}  // namespace ferrow::runtime::internal
