#pragma once

#include "platform/canonical_json/canonical_json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik::platform::canonical {

/// The downloadable file of a release, or of one of its deltas (`fromVersion` set).
struct ReleaseArtifactMembers {
  std::optional<std::string> fromVersion;
  std::string kind;
  std::string url;
  std::string sha256;
  std::int64_t length = 0;
};

struct ReleaseSignatureMembers {
  std::string algorithm;
  std::string publicKeyId;
  std::string value;
};

/// A release descriptor's members as the updater stages it and the install helper reads it
/// back; `install` is the install block as its writer made it.
struct ReleaseDescriptorMembers {
  std::int64_t schemaVersion = 0;
  std::string packageId;
  std::string appName;
  std::string version;
  std::optional<std::int64_t> buildNumber;
  std::string platform;
  std::string channel;
  ReleaseArtifactMembers artifact;
  JsonValue install;
  std::optional<ReleaseSignatureMembers> signature;
  std::string minimumUpdaterVersion;
  std::vector<std::pair<std::string, std::string>> minimumOS;
  std::vector<ReleaseArtifactMembers> deltaArtifacts;
  std::string generatedAt;
};

JsonValue releaseArtifactJson(const ReleaseArtifactMembers& artifact);

/// The one written form of a descriptor: a build number only when there is one, the
/// minimum OS entries and the deltas only when there are any, every other member always.
JsonValue releaseDescriptorJson(const ReleaseDescriptorMembers& descriptor);

/// The text a descriptor's signature covers: its canonical form with the signature's value
/// empty (the signature object itself stays).
std::string releaseDescriptorSignedText(JsonValue descriptor);

}  // namespace tarvik::platform::canonical
