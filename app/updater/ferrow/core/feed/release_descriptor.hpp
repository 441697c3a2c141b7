#pragma once

#include "app/contracts/wire/iso_time.hpp"
#include "platform/canonical_json/release_descriptor_json.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvik {

/// The signature block of the index and of the descriptor. Every field is empty when its
/// key was absent; the signed forms carry the block with `value` emptied.
struct ReleaseSignature {
  std::string algorithm;
  std::string publicKeyId;
  std::string value;

  bool operator==(const ReleaseSignature&) const = default;

  ReleaseSignature copyWith(std::string newValue) const { return {algorithm, publicKeyId, std::move(newValue)}; }
  nlohmann::ordered_json toJson() const;
  /// Reads an object; members of another type than string throw `FeedTypeError`.
  static ReleaseSignature fromJson(const nlohmann::ordered_json& json);
};

struct ReleaseArtifact {
  std::string kind;
  std::string url;  // normalised address text
  std::string sha256;
  std::int64_t length = -1;

  bool operator==(const ReleaseArtifact&) const = default;
  nlohmann::ordered_json toJson() const;
};

struct ReleaseDeltaArtifact {
  std::string fromVersion;
  std::string kind;
  std::string url;
  std::string sha256;
  std::int64_t length = -1;

  bool operator==(const ReleaseDeltaArtifact&) const = default;
  nlohmann::ordered_json toJson() const;
};

struct ReleaseAuthenticodePolicy {
  bool required = false;
  std::vector<std::string> sha256Thumbprints;

  bool operator==(const ReleaseAuthenticodePolicy&) const = default;
  nlohmann::ordered_json toJson() const;
};

/// A silent run of a Windows installer.
struct ReleaseInnoInstall {
  std::vector<std::string> silentArgs;
  bool inheritInstallDirectory = true;
  std::string installedExecutableRelativePath;
  std::string installedExecutableSha256;
  std::string logFileName = "ferrow_inno_install.log";
  bool relaunchAfterInstall = true;
  std::string requiresElevation;
  ReleaseAuthenticodePolicy authenticode;

  bool operator==(const ReleaseInnoInstall&) const = default;
  nlohmann::ordered_json toJson() const;
};

struct ReleaseMacOSDmgInstall {
  std::string appBundleName;
  bool verifyPrimarySignature = true;

  bool operator==(const ReleaseMacOSDmgInstall&) const = default;
  nlohmann::ordered_json toJson() const;
};

struct ReleaseMacOSPkgInstall {
  /// As read; "installerApp" means "privilegedInstallerTool" (see `normalizedLaunchMode`).
  std::string launchMode = "installerApp";
  std::vector<std::string> expectedPackageIds;
  bool relaunchAfterInstall = false;

  bool operator==(const ReleaseMacOSPkgInstall&) const = default;
  std::string normalizedLaunchMode() const;
  nlohmann::ordered_json toJson() const;
};

struct ReleaseInstall {
  std::string strategy;
  std::optional<ReleaseInnoInstall> inno;
  std::optional<ReleaseMacOSDmgInstall> macosDmg;
  std::optional<ReleaseMacOSPkgInstall> macosPkg;

  bool operator==(const ReleaseInstall&) const = default;
  nlohmann::ordered_json toJson() const;
};

/// "release.json": one release, its artifact and how to install it.
struct ReleaseDescriptor {
  std::int64_t schemaVersion = 0;
  std::string packageId;
  std::string appName;
  std::string version;
  std::optional<std::int64_t> buildNumber;
  std::string platform;
  std::string channel = "stable";
  ReleaseArtifact artifact;
  ReleaseInstall install;
  std::optional<ReleaseSignature> signature;
  std::string minimumUpdaterVersion;
  /// Platform name to minimum operating-system version, in feed order.
  std::vector<std::pair<std::string, std::string>> minimumOS;
  std::vector<ReleaseDeltaArtifact> deltaArtifacts;
  Microseconds generatedAt{};

  bool operator==(const ReleaseDescriptor&) const = default;

  /// Reads every member and validates; throws `FormatError` (the fixed sentences),
  /// `FeedTypeError`, or the date and address parsers' `FormatError`.
  static ReleaseDescriptor fromJson(const nlohmann::ordered_json& json);
  /// Throws `FormatError` with the first rule broken. Safe to call again.
  void validate() const;
  nlohmann::ordered_json toJson() const;
  /// `toJson` with the signature's value emptied and every object's members sorted.
  nlohmann::ordered_json toCanonicalSignatureJson() const;
  /// The bytes the descriptor's signature covers.
  std::string canonicalSignatureBytes() const;
  /// The members for the one descriptor writer the updater and the install helper share.
  platform::canonical::ReleaseDescriptorMembers canonicalMembers() const;
  /// The descriptor as it is staged beside the artifact: that writer's canonical text,
  /// byte for byte what the install helper rebuilds from its own reading.
  std::string canonicalManifestBytes() const;
  std::optional<std::string> minimumOSForPlatform(std::string_view platformName) const;
};

/// A record's plain JSON turned into its signed form: the signature block kept with its
/// value emptied, every object's members sorted.
nlohmann::ordered_json canonicalSignedForm(nlohmann::ordered_json plain, const std::optional<ReleaseSignature>& signature);

/// "YYYY-MM-DDTHH:MM:SS.mmmZ", with three more digits when the microseconds are not zero.
std::string formatFeedInstant(Microseconds instant);

}  // namespace tarvik
