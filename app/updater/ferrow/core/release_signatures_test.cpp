#include "app/updater/ferrow/core/release_signatures.hpp"

#include "app/updater/ferrow/core/feed_test_support.hpp"
#include "platform/base/errors.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace tarvik {
namespace {

using nlohmann::ordered_json;
using feed_test::TestSigningKey;

const std::string kKey32 = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

TEST(ReleasePublicKeys, NormalisationTrimsIdsAndRefusesBadKeys) {
  EXPECT_EQ(normalizeReleasePublicKeys({{" release-a ", kKey32}, {"b", kKey32}}),
            (ReleasePublicKeys{{"release-a", kKey32}, {"b", kKey32}}));
  const std::pair<ReleasePublicKeys, std::string> cases[] = {
      {{}, "Release public keys must contain at least one key."},
      {{{"   ", kKey32}}, "Release public key ids must not be blank."},
      {{{"a", kKey32}, {" a ", kKey32}}, "Duplicate release public key id: a."},
      {{{"a", kKey32 + "\n"}}, "Release public key a must be strict base64."},
      {{{"a", " " + kKey32}}, "Release public key a must be strict base64."},
      {{{"a", kKey32.substr(0, 43)}}, "Release public key a must be strict base64."},
      {{{"a", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA-_"}}, "Release public key a must be strict base64."},
      {{{"a", "AA=A"}}, "Release public key a must be strict base64."},
      {{{"a", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=="}}, "Release public key a must decode to 32 bytes."},
      {{{"a", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}}, "Release public key a must decode to 32 bytes."},
      {{{"a", ""}}, "Release public key a must decode to 32 bytes."},
  };
  for (const auto& [keys, message] : cases) {
    try {
      normalizeReleasePublicKeys(keys);
      ADD_FAILURE() << message;
    } catch (const platform::FormatError& e) {
      EXPECT_EQ(e.message(), message);
    }
  }
}

TEST(ReleaseSignatures, IndexSignatureHoldsOnlyForTheSignedContent) {
  TestSigningKey key;
  const Ed25519ReleaseIndexSignatureVerifier verifier(key.keys());
  auto document = key.signedDocument<ReleaseIndex>(feed_test::readTestJson("release_index_fixture.json"));
  EXPECT_TRUE(verifier.verify(ReleaseIndex::fromJson(document)));

  // Unknown keys and the plain layout are not signed; one changed byte of content is.
  document["mirrors"] = "elsewhere";
  EXPECT_TRUE(verifier.verify(ReleaseIndex::fromJson(ordered_json::parse(document.dump(2)))));
  std::string text = document.dump();
  text.replace(text.find("\"1.5.0\""), 7, "\"1.5.1\"");
  EXPECT_FALSE(verifier.verify(ReleaseIndex::fromJson(ordered_json::parse(text))));

  const auto failing = [&](const std::function<void(ordered_json&)>& change) {
    auto changed = document;
    change(changed);
    return !verifier.verify(ReleaseIndex::fromJson(changed));
  };
  EXPECT_TRUE(failing([](ordered_json& d) { d.erase("signature"); }));
  EXPECT_TRUE(failing([](ordered_json& d) { d["signature"]["algorithm"] = "Ed25519"; }));
  EXPECT_TRUE(failing([](ordered_json& d) { d["signature"]["publicKeyId"] = "release-ffffffffffffffffffffffff"; }));
  EXPECT_TRUE(failing([](ordered_json& d) { d["signature"]["value"] = "  "; }));
  EXPECT_TRUE(failing([](ordered_json& d) { d["signature"]["value"] = "not base64!"; }));
  EXPECT_TRUE(failing([](ordered_json& d) { d["signature"]["value"] = "AAAA"; }));
  EXPECT_TRUE(failing([](ordered_json& d) { d["appName"] = "Tarvik2"; }));
  EXPECT_FALSE(failing([](ordered_json& d) {
    auto value = d["signature"]["value"].get<std::string>();
    d["signature"]["value"] = " " + value + " ";
  })) << "the value is trimmed before decoding";

  // Another key of the same id does not verify.
  TestSigningKey other;
  EXPECT_FALSE(Ed25519ReleaseIndexSignatureVerifier(other.keys()).verify(ReleaseIndex::fromJson(document)));
}

TEST(ReleaseSignatures, KeyIdIsLookedUpTrimmedButSignedAsWritten) {
  TestSigningKey key;
  key.id = " " + key.id + " ";
  const auto document = key.signedDocument<ReleaseIndex>(feed_test::readTestJson("release_index_fixture.json"));
  auto keys = key.keys();
  keys[0].first = feed_test::readTestJson("release_index_fixture.json")["signature"]["publicKeyId"].get<std::string>();
  EXPECT_TRUE(Ed25519ReleaseIndexSignatureVerifier(keys).verify(ReleaseIndex::fromJson(document)));
  auto renamed = document;
  renamed["signature"]["publicKeyId"] = "release-0123456789abcdef01234567";
  EXPECT_FALSE(Ed25519ReleaseIndexSignatureVerifier(keys).verify(ReleaseIndex::fromJson(renamed)));
}

TEST(ArtifactVerifier, DescriptorPolicyRefusesInOrder) {
  TestSigningKey key;
  const ArtifactVerifier verifier(requireEd25519Signature(key.keys()));
  const auto base = feed_test::readTestJson("release_descriptor_fixture.json");
  const auto document = key.signedDocument<ReleaseDescriptor>(base);
  EXPECT_NO_THROW(verifier.verifyDescriptor(ReleaseDescriptor::fromJson(document)));
  EXPECT_TRUE(Ed25519ReleaseSignatureVerifier(key.keys()).verify(ReleaseDescriptor::fromJson(document)));
  EXPECT_FALSE(Ed25519ReleaseSignatureVerifier(key.keys()).verify(ReleaseDescriptor::fromJson(document), "other bytes"));

  struct Case {
    std::function<void(ordered_json&)> change;
    std::string message;
  };
  const Case cases[] = {
      {[](ordered_json& d) { d.erase("signature"); }, "release.json signature is required in production mode."},
      {[](ordered_json& d) { d["signature"]["value"] = ""; }, "release.json signature is required in production mode."},
      {[](ordered_json& d) { d["signature"]["algorithm"] = "Ed25519"; },
       "Unsupported release.json signature algorithm: Ed25519"},
      {[](ordered_json& d) { d["signature"]["publicKeyId"] = "release-ffffffffffffffffffffffff"; },
       "release.json signature verification failed."},
      {[](ordered_json& d) { d["artifact"]["length"] = 1235; }, "release.json signature verification failed."},
      {[](ordered_json& d) { d["appName"] = "Tarvik \"beta\"\te/\u0001"; }, "release.json signature verification failed."},
  };
  for (const auto& c : cases) {
    auto changed = document;
    c.change(changed);
    try {
      verifier.verifyDescriptor(ReleaseDescriptor::fromJson(changed));
      ADD_FAILURE() << c.message;
    } catch (const platform::StateError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
  }
}

TEST(ArtifactVerifier, ArtifactAddressesNeedAKnownSchemeAndAHost) {
  EXPECT_NO_THROW(verifyArtifactUrl("https://example.com/a.zip"));
  EXPECT_NO_THROW(verifyArtifactUrl("http://example.com/a.zip"));
  EXPECT_NO_THROW(verifyArtifactUrl("file:///srv/a.zip"));
  EXPECT_NO_THROW(verifyArtifactUrl("file:/srv/a.zip"));
  try {
    verifyArtifactUrl("http:/a.zip");
    ADD_FAILURE();
  } catch (const platform::FormatError& e) {
    EXPECT_EQ(e.message(), "Artifact URL must be exact and absolute: http:/a.zip");
  }
  try {
    verifyArtifactUrl("ftp://example.com/a.zip");
    ADD_FAILURE();
  } catch (const platform::UnsupportedError& e) {
    EXPECT_EQ(e.message(), "Unsupported update URL scheme: ftp");
  }
}

TEST(ArtifactVerifier, DescriptorMustMatchItsIndexItemAndPackage) {
  const auto descriptor = ReleaseDescriptor::fromJson(feed_test::readTestJson("release_descriptor_fixture.json"));
  ReleaseIndexItem item;
  item.version = "1.5.0";
  item.buildNumber = 150;
  item.platform = "linux";
  EXPECT_NO_THROW(verifyDescriptorMatchesIndexItem(descriptor, item));
  const auto refused = [&](ReleaseIndexItem changed, ReleaseDescriptor d = {}) {
    if (d.schemaVersion == 0) d = ReleaseDescriptor::fromJson(feed_test::readTestJson("release_descriptor_fixture.json"));
    try {
      verifyDescriptorMatchesIndexItem(d, changed);
    } catch (const platform::FormatError& e) {
      return e.message();
    }
    return std::string("accepted");
  };
  auto v = item;
  v.version = "1.5.1";
  EXPECT_EQ(refused(v), "release.json version does not match app-archive.json: expected 1.5.1, got 1.5.0.");
  auto b = item;
  b.buildNumber = 0;
  EXPECT_EQ(refused(b), "release.json buildNumber does not match app-archive.json: expected 0, got 150.");
  auto noBuild = descriptor;
  noBuild.buildNumber.reset();
  EXPECT_EQ(refused(item, noBuild), "release.json buildNumber does not match app-archive.json: expected 150, got null.");
  auto p = item;
  p.platform = "windows";
  EXPECT_EQ(refused(p), "release.json platform does not match app-archive.json: expected windows, got linux.");
  auto c = item;
  c.channel = "beta";
  EXPECT_EQ(refused(c), "release.json channel does not match app-archive.json: expected beta, got stable.");

  EXPECT_EQ(normalizeExpectedPackageId(" tarvik "), "tarvik");
  try {
    normalizeExpectedPackageId("  ");
    ADD_FAILURE();
  } catch (const platform::ArgumentError& e) {
    EXPECT_EQ(e.name(), "expectedPackageId");
    EXPECT_EQ(e.message(), "must not be blank");
  }
  EXPECT_NO_THROW(verifyDescriptorPackageId(descriptor, "tarvik"));
  try {
    verifyDescriptorPackageId(descriptor, "tarvik-beta");
    ADD_FAILURE();
  } catch (const platform::FormatError& e) {
    EXPECT_EQ(e.message(),
              "release.json packageId does not match expected package identity: expected tarvik-beta, got tarvik.");
  }
}

TEST(ArtifactVerifier, RequiredUpdaterVersionIsHeldAgainstOurOwn) {
  auto descriptor = ReleaseDescriptor::fromJson(feed_test::readTestJson("release_descriptor_fixture.json"));
  const std::pair<const char*, bool> cases[] = {{"", true}, {"  ", true}, {"3.2.3", true}, {"3.2.3-beta", true},
                                                {" 3.2.4 ", false}, {"4.0.0", false}, {"3.2.3+9", true}};
  for (const auto& [minimum, allowed] : cases) {
    descriptor.minimumUpdaterVersion = minimum;
    EXPECT_EQ(descriptorPolicyAllowsUpdate(descriptor), allowed) << minimum;
  }
  descriptor.minimumUpdaterVersion = "3.2";
  EXPECT_THROW(supportsRequiredUpdaterVersion(descriptor), platform::FormatError);
}

}  // namespace
}  // namespace tarvik
