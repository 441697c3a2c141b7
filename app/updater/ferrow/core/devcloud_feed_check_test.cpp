// The update check's feed checks against devcloud's signed feed, fetched over HTTPS on
// loopback from a server whose certificate comes from an authority only this client trusts.

#include "app/updater/ferrow/core/feed/release_descriptor.hpp"
#include "app/updater/ferrow/core/feed/release_index.hpp"
#include "app/updater/ferrow/core/feed_test_support.hpp"
#include "app/updater/ferrow/core/release_signatures.hpp"
#include "devcloud/devcloud_releases.hpp"
#include "devcloud/devcloud_server.hpp"
#include "devcloud/devcloud_update_feed.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/net/http_client.hpp"
#include "platform/net/local_certificate_authority.hpp"
#include "platform/zip/zip_reader.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarvik {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

class DevCloudFeedCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    auto name = (fs::temp_directory_path() / "tarvik-feed-check-XXXXXX").string();
    ASSERT_NE(::mkdtemp(name.data()), nullptr);
    folder = name;
    devcloud::DevCloudOptions options;
    options.apiPort = 0;
    options.webPort = 0;
    options.updateFeedDirectory = (folder / "updates").string();
    options.releaseKeyPath = (folder / "release-signing.key").string();
    options.feedTls = authority.issueLoopbackIdentity();
    options.feedPort = 0;
    server = std::make_unique<devcloud::DevCloudServer>(loop.executor(), options);
    server->start();

    const auto release = folder / "release";
    fs::create_directories(release / "bin");
    std::ofstream(release / "readme.txt") << "Tarvik";
    std::ofstream(release / "bin" / "tarvik") << "#!/bin/sh\n";
    fs::permissions(release / "bin" / "tarvik", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  }
  void TearDown() override {
    server->close();
    loop.runUntilComplete(server->drained());
    fs::remove_all(folder);
  }

  devcloud::PublishedRelease publish(std::string version, std::int64_t build, std::string platform = "linux",
                                     std::optional<std::int64_t> rollout = std::nullopt) {
    devcloud::ReleaseToPublish release;
    release.folder = folder / "release";
    release.version = std::move(version);
    release.buildNumber = build;
    release.platform = std::move(platform);
    release.rolloutPercentage = rollout;
    return server->updateFeed().publish(release);
  }

  platform::HttpResponse get(const std::string& url, std::optional<std::string> range = std::nullopt) {
    platform::HttpRequest request;
    request.method = "GET";
    request.url = url;
    if (range) request.headers.push_back({"Range", *range});
    return loop.runUntilComplete(client.send(std::move(request)));
  }
  std::string fetch(const std::string& url) {
    const auto reply = get(url);
    EXPECT_EQ(reply.status, 200) << url;
    return reply.body.copyOut();
  }

  platform::EventLoop loop;
  platform::SystemClock clock{loop.context()};
  platform::LocalCertificateAuthority authority{"Tarvik Test Authority"};
  platform::HttpClient client{
      loop.executor(), clock, {.useSystemTrust = false, .extraCertificateAuthorities = authority.certificatePem()}};
  fs::path folder;
  std::unique_ptr<devcloud::DevCloudServer> server;
};

ReleasePublicKeys keysOf(const devcloud::PublishedRelease& published) {
  return {{published.keyId, published.publicKey}};
}

std::string descriptorRefusal(const ReleaseDescriptor& descriptor, const ReleasePublicKeys& keys) {
  try {
    ArtifactVerifier(requireEd25519Signature(keys)).verifyDescriptor(descriptor);
  } catch (const std::exception& error) {
    return platform::errorText(error);
  }
  return "";
}

/// The text with the one byte at `needle`'s `offset` replaced by `replacement`.
std::string changeOneByte(std::string text, std::string_view needle, std::size_t offset, char replacement) {
  const auto at = text.find(needle);
  EXPECT_NE(at, std::string::npos) << needle;
  if (at == std::string::npos) return text;
  EXPECT_NE(text[at + offset], replacement);
  text[at + offset] = replacement;
  return text;
}

TEST_F(DevCloudFeedCheck, CheckPicksTheNewestEligibleReleaseAndItsArchiveMatches) {
  const auto first = publish("1.0.0", 10);
  publish("1.1.0", 11);
  publish("1.2.0", 12, "linux", 50);
  publish("3.0.0", 30, "windows");
  const auto keys = keysOf(first);
  EXPECT_TRUE(first.keyId.starts_with("release-") && first.keyId.size() == 32) << first.keyId;
  EXPECT_EQ(first.feedUrl, server->feedBase() + "updates/app-archive.json");
  EXPECT_TRUE(first.feedUrl.starts_with("https://127.0.0.1:")) << first.feedUrl;

  const auto index = ReleaseIndex::fromJson(ordered_json::parse(fetch(first.feedUrl)));
  ASSERT_EQ(index.items.size(), 4u);
  EXPECT_TRUE(Ed25519ReleaseIndexSignatureVerifier(keys).verify(index));

  const auto selected = selectReleaseIndexItem(DesktopVersionInfo::fromParts("1.0.0", "10"), index, "linux", "stable");
  ASSERT_TRUE(selected);
  EXPECT_EQ(selected->version, "1.1.0");
  EXPECT_EQ(selected->buildNumber, 11);
  // Past 1.1.0 only the partial rollout and the other platform's release are newer.
  EXPECT_FALSE(selectReleaseIndexItem(DesktopVersionInfo::fromParts("1.1.0", "11"), index, "linux", "stable"));

  const auto descriptor = ReleaseDescriptor::fromJson(ordered_json::parse(fetch(selected->release)));
  EXPECT_EQ(descriptorRefusal(descriptor, keys), "");
  EXPECT_NO_THROW(verifyDescriptorMatchesIndexItem(descriptor, *selected));
  EXPECT_NO_THROW(verifyDescriptorPackageId(descriptor, normalizeExpectedPackageId("tarvik")));
  EXPECT_TRUE(descriptorPolicyAllowsUpdate(descriptor));

  const auto archive = fetch(descriptor.artifact.url);
  EXPECT_EQ(platform::toHex(platform::sha256(archive)), descriptor.artifact.sha256);
  EXPECT_EQ(static_cast<std::int64_t>(archive.size()), descriptor.artifact.length);
  platform::atomicReplace(folder / "fetched.zip", archive);
  const auto zip = platform::ZipReader::open(folder / "fetched.zip");
  std::vector<std::pair<std::string, std::uint32_t>> entries;
  for (const auto& entry : zip.entries()) entries.emplace_back(entry.name, entry.mode & 0777);
  const std::vector<std::pair<std::string, std::uint32_t>> expected{
      {"bin/", 0755}, {"bin/tarvik", 0755}, {"readme.txt", 0644}};
  EXPECT_EQ(entries, expected);
}

TEST_F(DevCloudFeedCheck, OneChangedByteFailsTheSignature) {
  const auto published = publish("1.1.0", 11);
  const auto keys = keysOf(published);
  const auto indexText = fetch(published.feedUrl);
  const auto descriptorText = fetch(published.descriptorUrl);
  const Ed25519ReleaseIndexSignatureVerifier indexVerifier(keys);
  ASSERT_TRUE(indexVerifier.verify(ReleaseIndex::fromJson(ordered_json::parse(indexText))));
  ASSERT_EQ(descriptorRefusal(ReleaseDescriptor::fromJson(ordered_json::parse(descriptorText)), keys), "");

  struct Change {
    std::string_view needle;
    std::size_t offset;
    char replacement;
  };
  for (const auto& change : {Change{"\"version\": \"1.1.0\"", 16, '2'}, Change{"\"Tarvik\"", 6, 'j'},
                             Change{"\"buildNumber\": 11", 16, '2'}, Change{"release.json", 0, 'R'}}) {
    SCOPED_TRACE(change.needle);
    const auto changed = changeOneByte(indexText, change.needle, change.offset, change.replacement);
    EXPECT_FALSE(indexVerifier.verify(ReleaseIndex::fromJson(ordered_json::parse(changed))));
  }

  const auto descriptor = ReleaseDescriptor::fromJson(ordered_json::parse(descriptorText));
  const char otherHex = descriptor.artifact.sha256[0] == 'a' ? 'b' : 'a';
  const char otherDigit = std::to_string(descriptor.artifact.length)[0] == '9' ? '8' : '9';
  for (const auto& change : {Change{"\"sha256\": \"", 11, otherHex}, Change{"\"directoryReplace\"", 1, 'D'},
                             Change{"\"packageId\": \"tarvik\"", 14, 'T'}, Change{"\"length\": ", 10, otherDigit}}) {
    SCOPED_TRACE(change.needle);
    const auto changed = changeOneByte(descriptorText, change.needle, change.offset, change.replacement);
    EXPECT_EQ(descriptorRefusal(ReleaseDescriptor::fromJson(ordered_json::parse(changed)), keys),
              "Bad state: release.json signature verification failed.");
  }
}

TEST_F(DevCloudFeedCheck, SignaturesFromOtherKeysOrInOtherFormsAreRefused) {
  const auto published = publish("1.1.0", 11);
  const auto index = ReleaseIndex::fromJson(ordered_json::parse(fetch(published.feedUrl)));
  const auto served = ordered_json::parse(fetch(published.descriptorUrl));
  const std::string kVerificationFailed = "Bad state: release.json signature verification failed.";
  const ReleasePublicKeys unknownId{{"release-000000000000000000000000", published.publicKey}};
  // A real key under the signer's id, but not the key that signed.
  const ReleasePublicKeys wrongKey{{published.keyId, feed_test::TestSigningKey().keys().front().second}};
  EXPECT_FALSE(Ed25519ReleaseIndexSignatureVerifier(unknownId).verify(index));
  EXPECT_FALSE(Ed25519ReleaseIndexSignatureVerifier(wrongKey).verify(index));

  struct Case {
    const char* name;
    ReleasePublicKeys keys;
    std::function<void(ordered_json&)> change;
    std::string refusal;
  };
  const std::vector<Case> cases{
      {"unknown key id", unknownId, [](ordered_json&) {}, kVerificationFailed},
      {"another key", wrongKey, [](ordered_json&) {}, kVerificationFailed},
      {"algorithm Ed25519", keysOf(published), [](ordered_json& d) { d["signature"]["algorithm"] = "Ed25519"; },
       "Bad state: Unsupported release.json signature algorithm: Ed25519"},
      {"empty signature", keysOf(published), [](ordered_json& d) { d["signature"]["value"] = ""; },
       "Bad state: release.json signature is required in production mode."},
      {"no signature", keysOf(published), [](ordered_json& d) { d.erase("signature"); },
       "Bad state: release.json signature is required in production mode."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = served;
    c.change(document);
    EXPECT_EQ(descriptorRefusal(ReleaseDescriptor::fromJson(document), c.keys), c.refusal);
  }
}

TEST_F(DevCloudFeedCheck, TheFeedsArtifactIsServedWithRangesAndFaultsOverHttps) {
  const auto published = publish("1.1.0", 11);
  ASSERT_TRUE(published.artifactUrl.starts_with("https://")) << published.artifactUrl;
  const auto whole = fetch(published.artifactUrl);
  ASSERT_EQ(static_cast<std::int64_t>(whole.size()), published.artifactLength);

  const auto ranged = get(published.artifactUrl, "bytes=10-");
  EXPECT_EQ(ranged.status, 206);
  EXPECT_EQ(ranged.header("content-range").value_or(""),
            "bytes 10-" + std::to_string(whole.size() - 1) + "/" + std::to_string(whole.size()));
  EXPECT_EQ(ranged.body.view(), std::string_view(whole).substr(10));

  server->releases().addFault(devcloud::ArtifactFault::unavailable);
  EXPECT_EQ(get(published.artifactUrl).status, 503);
  EXPECT_EQ(get(published.artifactUrl).status, 200);
  // The JSON files are not artifacts: a queued fault waits for the next artifact request.
  server->releases().addFault(devcloud::ArtifactFault::unavailable);
  EXPECT_EQ(get(published.feedUrl).status, 200);
  EXPECT_EQ(get(published.artifactUrl).status, 503);
}

}  // namespace
}  // namespace tarvik
