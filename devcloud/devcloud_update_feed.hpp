#pragma once

#include "devcloud/devcloud_store.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tarvik::platform {
struct HttpServerRequest;
struct HttpServerResponse;
}  // namespace tarvik::platform

namespace tarvik::devcloud {

/// One release to publish: a folder whose files become the release's ZIP archive.
struct ReleaseToPublish {
  std::filesystem::path folder;
  std::string version;
  std::optional<std::int64_t> buildNumber;
  std::string platform = "linux";
  std::string channel = "stable";
  bool mandatory = false;
  /// A staged rollout's percentage (0 to 100); none publishes to everyone.
  std::optional<std::int64_t> rolloutPercentage;
};

/// Where a published release can be fetched, and what the client needs to trust it.
struct PublishedRelease {
  /// The address of "app-archive.json", the client's feed address.
  std::string feedUrl;
  std::string descriptorUrl;
  std::string artifactUrl;
  std::string artifactSha256;
  std::int64_t artifactLength = 0;
  std::string keyId;
  /// The release public key, padded base64.
  std::string publicKey;
};

/// The signed update feed: publishes releases into a folder and serves it under
/// "updates/". The folder holds the index "app-archive.json" and, per release,
/// "releases/<platform>/<channel>/<version>[_<build>]/" with its descriptor
/// "release.json" and its ZIP archive. Both JSON files are signed with the release key
/// (`ReleaseSigningKey`), which lives outside the served folder. Addresses in the feed
/// are absolute and name the feed address devcloud had when the release was published
/// (its HTTPS feed server when it has one).
class DevCloudUpdateFeed {
 public:
  /// `apiBase` gives the current feed address ("https://127.0.0.1:<port>/").
  DevCloudUpdateFeed(std::filesystem::path feedDirectory, std::filesystem::path keyPath, WallClock now,
                     std::function<std::string()> apiBase);

  /// Zips the folder, writes and signs the release's descriptor and adds it to the index,
  /// in that order, so that the index never points at a release that is not complete.
  /// Throws `ArgumentError` for a release that cannot be published (bad version, platform
  /// or channel, a folder with links or special files, or one published already), and
  /// what the file system throws. Blocking.
  PublishedRelease publish(const ReleaseToPublish& release);

  /// The release key's id and public key, made on first use.
  std::pair<std::string, std::string> publicKey();

  /// The address of "app-archive.json".
  std::string feedUrl() const;

  /// Answers a GET of "updates/<file>" with the published file, or 404.
  platform::HttpServerResponse serve(const platform::HttpServerRequest& request, std::string_view file) const;

  /// The published file that "updates/<file>" names, when there is one: the index, or a
  /// descriptor or archive under "releases/"; never a hidden or temporary file.
  std::optional<std::filesystem::path> publishedFile(std::string_view file) const;

 private:
  std::filesystem::path feedDirectory_;
  std::filesystem::path keyPath_;
  WallClock now_;
  std::function<std::string()> apiBase_;
};

}  // namespace tarvik::devcloud
