#pragma once

#include "install_helper/runtime/canonical_json.hpp"
#include "platform/canonical_json/release_descriptor_json.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrow::runtime::internal {

/// The artifact of a release: the three strings exactly as given, and its length.
struct ReleaseDescriptorPart {
  std::string kind;
  std::string url;
  std::string sha256;
  std::int64_t length = 0;
  JsonValue normalizedJson;

  /// Kind, absolute URL, digest form and length; throws JsonError.
  void validate() const;
  bool operator==(const ReleaseDescriptorPart&) const = default;
};

struct ReleaseDescriptorSignature {
  std::string algorithm;
  std::string publicKeyId;
  std::string value;
  bool operator==(const ReleaseDescriptorSignature&) const = default;
};

/// A release descriptor as the helper reads it for itself. `normalizedJson` is rebuilt from
/// the fields, so a staged descriptor matches it only when it was written in that form.
struct ReleaseDescriptorRecord {
  std::int64_t schemaVersion = 0;
  std::string packageId;
  std::string appName;
  std::string version;
  std::optional<std::int64_t> buildNumber;
  std::string platform;
  std::string channel;
  ReleaseDescriptorPart artifact;
  JsonValue install;
  JsonValue effectiveInstall;
  std::optional<ReleaseDescriptorSignature> signature;
  std::string minimumUpdaterVersion;
  std::map<std::string, std::string> minimumOS;
  std::vector<JsonValue> deltaArtifacts;
  std::string generatedAt;
  JsonValue normalizedJson;

  /// The signed bytes: the canonical normalized descriptor with an empty signature value.
  std::string canonicalSignatureText() const;
  /// True only for a valid Ed25519 signature under the key its publicKeyId names; the map
  /// holds raw key bytes by key id. Never throws for a bad signature.
  bool verifySignature(const std::map<std::string, std::string>& publicKeys) const;
  bool operator==(const ReleaseDescriptorRecord&) const = default;
};

struct SemanticVersion {
  std::string text;
  std::int64_t major = 0;
  std::int64_t minor = 0;
  std::int64_t patch = 0;
  std::vector<std::string> prerelease;
  std::optional<std::int64_t> buildNumber;
};

struct IsoInstant {
  std::int64_t epochSeconds = 0;
  std::int32_t microseconds = 0;
  bool operator==(const IsoInstant&) const = default;
};

/// Throws JsonError with the first fault; no partial record.
ReleaseDescriptorRecord parseReleaseDescriptor(std::string_view text);
ReleaseDescriptorPart parseReleaseArtifact(const JsonValue& artifact);
JsonValue parseDeltaArtifact(const JsonValue& delta);

SemanticVersion parseSemanticVersion(std::string_view text);
/// Semantic-version precedence: -1, 0 or 1 as `a` comes before, with or after `b`. The
/// three numbers first; then a release after each of its pre-releases, whose identifiers
/// compare one by one (numbers by value and below words, words by their bytes, a shorter
/// list first). Build metadata plays no part.
int compareSemanticVersions(const SemanticVersion& a, const SemanticVersion& b);
/// Whether a release goes forward from the installed one: neither its version nor its
/// build number goes back and at least one of them goes forward. A version that does not
/// read, or a number too large to compare, is never newer.
bool isNewerRelease(std::string_view version, std::int64_t buildNumber, std::string_view installedVersion,
                    std::int64_t installedBuildNumber);
/// Digits only. A value beyond the signed 64-bit range passes and reads as the largest
/// value: callers keep the text, never the number, for such components.
std::int64_t parseVersionComponent(std::string_view text);

IsoInstant parseIsoInstant(std::string_view text);
/// UTC with milliseconds, or microseconds when they are not whole milliseconds.
std::string formatIsoInstant(const IsoInstant& instant);

/// RFC 4648 base64 with the standard alphabet, padded, canonical padding bits, nothing else.
std::string decodeStrictBase64(std::string_view text);

}  // namespace ferrow::runtime::internal
