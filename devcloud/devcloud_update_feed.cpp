#include "devcloud/devcloud_update_feed.hpp"

#include "app/updater/ferrow/core/feed/release_descriptor.hpp"
#include "app/updater/ferrow/core/feed/release_index.hpp"
#include "devcloud/devcloud_update_feed_key.hpp"
#include "platform/base/errors.hpp"
#include "platform/crypto/sha256.hpp"
#include "platform/fs/atomic_file.hpp"
#include "platform/net/loopback_http_server.hpp"
#include "platform/text/utf8.hpp"
#include "platform/zip/zip_writer.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <vector>

namespace tarvik::devcloud {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

constexpr std::string_view kFeedPackageId = "tarvik";
constexpr std::string_view kFeedAppName = "Tarvik";
constexpr std::string_view kFeedIndexName = "app-archive.json";
constexpr std::string_view kFeedDescriptorName = "release.json";
// The install helper replaces the application folder with the archive's content.
constexpr std::string_view kFeedInstallStrategy = "directoryReplace";
constexpr std::string_view kFeedMinimumUpdaterVersion = "1.0.0";
constexpr std::size_t kFeedMaxFileBytes = std::size_t{2} << 30;

// Platform and channel become folder names and are compared exactly by the client.
bool feedIsPlainName(std::string_view text) {
  return !text.empty() && text.size() <= 64 && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// A served path segment: what versions and our own names are made of, never hidden.
bool feedIsServedSegment(std::string_view text) {
  return !text.empty() && text.front() != '.' && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '+' || c == '_';
  });
}

std::string feedReleaseLabel(const ReleaseToPublish& release) {
  std::string label = release.version;
  if (release.buildNumber) label += " build " + std::to_string(*release.buildNumber);
  return label + " (" + release.platform + "/" + release.channel + ")";
}

void feedCheckRelease(const ReleaseToPublish& release) {
  if (release.version.empty() || release.version.find_first_of(" \t\r\n") != std::string::npos) {
    throw platform::ArgumentError("version", "must be a version such as 1.2.0", release.version);
  }
  DesktopVersionInfo::fromParts(release.version);  // throws "Could not parse ..." for a bad one
  if (release.buildNumber && *release.buildNumber < 0) {
    throw platform::ArgumentError("buildNumber", "must be zero or greater", std::to_string(*release.buildNumber));
  }
  if (!feedIsPlainName(release.platform)) {
    throw platform::ArgumentError("platform", "must be a plain lower-case name", release.platform);
  }
  if (!feedIsPlainName(release.channel)) {
    throw platform::ArgumentError("channel", "must be a plain lower-case name", release.channel);
  }
  if (release.rolloutPercentage && (*release.rolloutPercentage < 0 || *release.rolloutPercentage > 100)) {
    throw platform::ArgumentError("rolloutPercentage", "must be from 0 to 100",
                                  std::to_string(*release.rolloutPercentage));
  }
}

// The folder as a ZIP archive: folders and regular files only, in name order, each file
// executable or not as on disk. Links and special files are refused, since the client
// would refuse the archive.
std::string feedZipFolder(const fs::path& folder) {
  if (!fs::is_directory(fs::symlink_status(folder))) {
    throw platform::ArgumentError("folder", "must be a folder", folder.string());
  }
  std::vector<fs::path> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) entries.push_back(entry.path());
  if (entries.empty()) throw platform::ArgumentError("folder", "holds nothing to publish", folder.string());
  std::sort(entries.begin(), entries.end());

  platform::ZipWriter zip;
  for (const auto& path : entries) {
    const std::string name = path.lexically_relative(folder).generic_string();
    if (!platform::isValidUtf8(name)) {
      throw platform::ArgumentError("folder", "holds a name that is not UTF-8", path.string());
    }
    const auto status = fs::symlink_status(path);
    if (fs::is_directory(status)) {
      zip.addFolder(name + "/");
    } else if (fs::is_regular_file(status)) {
      const bool executable = (status.permissions() & (fs::perms::owner_exec | fs::perms::group_exec |
                                                       fs::perms::others_exec)) != fs::perms::none;
      platform::ZipWriter::FileOptions options;
      options.mode = executable ? 0100755u : 0100644u;
      zip.addFile(name, platform::readFileBytes(path, kFeedMaxFileBytes), options);
    } else {
      throw platform::ArgumentError("folder", "may hold only folders and regular files", path.string());
    }
  }
  return zip.finish();
}

platform::AtomicWriteOptions feedPublicFile() {
  platform::AtomicWriteOptions options;
  options.newFileMode = 0644;
  return options;
}

std::optional<ReleaseIndex> feedReadIndex(const fs::path& path) {
  std::error_code error;
  if (!fs::exists(fs::symlink_status(path, error))) return std::nullopt;
  const auto bytes = platform::readFileBytes(path);
  return ReleaseIndex::fromJson(ordered_json::parse(bytes));
}

// Signs the record as the client will read it: parsed back from its own JSON, so the
// signed bytes are the canonical form of exactly what is written.
template <typename Record>
std::string feedSignedText(const ordered_json& plain, const ReleaseSigningKey& key) {
  ordered_json document = plain;
  document["signature"] = {{"algorithm", "ed25519"}, {"publicKeyId", key.keyId()}, {"value", ""}};
  Record record = Record::fromJson(document);
  record.signature->value = key.sign(record.canonicalSignatureBytes());
  return record.toJson().dump(2) + "\n";
}

}  // namespace

DevCloudUpdateFeed::DevCloudUpdateFeed(fs::path feedDirectory, fs::path keyPath, WallClock now,
                                       std::function<std::string()> apiBase)
    : feedDirectory_(std::move(feedDirectory)),
      keyPath_(std::move(keyPath)),
      now_(std::move(now)),
      apiBase_(std::move(apiBase)) {}

std::pair<std::string, std::string> DevCloudUpdateFeed::publicKey() {
  const auto key = ReleaseSigningKey::loadOrCreate(keyPath_);
  return {key.keyId(), key.publicKey()};
}

std::string DevCloudUpdateFeed::feedUrl() const { return apiBase_() + "updates/" + std::string(kFeedIndexName); }

PublishedRelease DevCloudUpdateFeed::publish(const ReleaseToPublish& release) {
  feedCheckRelease(release);
  const auto indexPath = feedDirectory_ / kFeedIndexName;
  ReleaseIndex index = feedReadIndex(indexPath).value_or(ReleaseIndex{});
  for (const auto& item : index.items) {
    if (item.version == release.version && item.buildNumber == release.buildNumber &&
        item.platform == release.platform && item.channel == release.channel) {
      throw platform::ArgumentError("release", "is published already", feedReleaseLabel(release));
    }
  }
  const auto key = ReleaseSigningKey::loadOrCreate(keyPath_);
  const std::string archive = feedZipFolder(release.folder);

  std::string folderName = release.version;
  if (release.buildNumber) folderName += "_" + std::to_string(*release.buildNumber);
  const std::string relative = "releases/" + release.platform + "/" + release.channel + "/" + folderName + "/";
  const std::string artifactName = "tarvik-" + release.version + "-" + release.platform + ".zip";
  const std::string base = apiBase_() + "updates/";

  PublishedRelease published;
  published.feedUrl = feedUrl();
  published.descriptorUrl = base + relative + std::string(kFeedDescriptorName);
  published.artifactUrl = base + relative + artifactName;
  published.artifactSha256 = platform::toHex(platform::sha256(archive));
  published.artifactLength = static_cast<std::int64_t>(archive.size());
  published.keyId = key.keyId();
  published.publicKey = key.publicKey();

  const auto releaseDirectory = feedDirectory_ / relative;
  fs::create_directories(releaseDirectory);
  platform::atomicReplace(releaseDirectory / artifactName, archive, feedPublicFile());

  const auto generatedAt = std::chrono::floor<std::chrono::milliseconds>(now_());
  ordered_json descriptor = ordered_json::object();
  descriptor["schemaVersion"] = 3;
  descriptor["packageId"] = kFeedPackageId;
  descriptor["appName"] = kFeedAppName;
  descriptor["version"] = release.version;
  if (release.buildNumber) descriptor["buildNumber"] = *release.buildNumber;
  descriptor["platform"] = release.platform;
  descriptor["channel"] = release.channel;
  descriptor["artifact"] = {{"kind", "zip"},
                            {"url", published.artifactUrl},
                            {"sha256", published.artifactSha256},
                            {"length", published.artifactLength}};
  descriptor["install"] = {{"strategy", kFeedInstallStrategy}};
  // The install helper accepts only a descriptor that names the oldest updater able to
  // install it; any updater of the program can install these archives.
  descriptor["minimumUpdaterVersion"] = kFeedMinimumUpdaterVersion;
  descriptor["generatedAt"] = formatFeedInstant(std::chrono::time_point_cast<std::chrono::microseconds>(generatedAt));
  platform::atomicReplace(releaseDirectory / kFeedDescriptorName, feedSignedText<ReleaseDescriptor>(descriptor, key),
                          feedPublicFile());

  ReleaseIndexItem item;
  item.version = release.version;
  item.buildNumber = release.buildNumber;
  item.platform = release.platform;
  item.channel = release.channel;
  item.mandatory = release.mandatory;
  item.release = published.descriptorUrl;
  if (release.rolloutPercentage) {
    // The salt is signed and carried; the client computes no bucket from it.
    item.rollout = ReleaseRollout{*release.rolloutPercentage, folderName};
  }
  index.appName = kFeedAppName;
  index.items.push_back(std::move(item));
  index.signature.reset();
  platform::atomicReplace(indexPath, feedSignedText<ReleaseIndex>(index.toJson(), key), feedPublicFile());
  return published;
}

std::optional<fs::path> DevCloudUpdateFeed::publishedFile(std::string_view file) const {
  std::vector<std::string_view> segments;
  std::size_t start = 0;
  while (true) {
    const auto slash = file.find('/', start);
    segments.push_back(file.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  const bool index = segments.size() == 1 && segments[0] == kFeedIndexName;
  const bool release = segments.size() == 5 && segments[0] == "releases" &&
                       std::all_of(segments.begin(), segments.end(), feedIsServedSegment);
  if (!index && !release) return std::nullopt;
  const auto path = feedDirectory_ / std::string(file);
  std::error_code error;
  if (!fs::is_regular_file(fs::symlink_status(path, error))) return std::nullopt;
  return path;
}

platform::HttpServerResponse DevCloudUpdateFeed::serve(const platform::HttpServerRequest&,
                                                       std::string_view file) const {
  platform::HttpServerResponse response;
  const auto path = publishedFile(file);
  if (!path) {
    response.status = 404;
    response.headers.push_back({"Content-Type", "application/json; charset=utf-8"});
    response.body = R"({"error":"not published"})";
    return response;
  }
  const bool json = path->extension() == ".json";
  response.headers.push_back({"Content-Type", json ? "application/json; charset=utf-8" : "application/zip"});
  response.headers.push_back({"Cache-Control", "no-store"});
  response.body = platform::readFileBytes(*path);
  return response;
}

}  // namespace tarvik::devcloud
