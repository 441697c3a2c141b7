#pragma once

#include "app/toolchain/sandbox_profile.hpp"
#include "app/updater/ferrow/core/release_signatures.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The updater's platform name: "windows" or "linux".
std::string_view updatePlatformName(DesktopPlatform platform);

/// What the updater needs to know before it contacts anything.
struct TarvikUpdateConfig {
  /// An "https" address of the signed release index.
  std::string feedUrl;
  /// Key id ("release-" and 24 lower-case hex digits) to base64 Ed25519 public key.
  ReleasePublicKeys releasePublicKeys;
  std::string macosPackageId = "com.tarvik.mac.tarvik";
  std::string windowsPackageId = "tarvik";
  std::string linuxPackageId = "tarvik";
  std::string applicationId = "com.tarvik.tarvik";
  std::string channel = "stable";

  bool operator==(const TarvikUpdateConfig&) const = default;

  /// The configuration this build was made with.
  static const TarvikUpdateConfig& builtIn();

  /// The normalised feed address when it is an absolute "https" address with a host.
  std::optional<std::string> feedUri() const;
  /// The platform's package id trimmed, or nothing when that is empty.
  std::optional<std::string> packageIdOn(DesktopPlatform platform) const;
  /// The settings that are missing, in a fixed order: "피드 주소", "서명 공개키", "패키지 ID".
  std::vector<std::string> missingOn(DesktopPlatform platform) const;
};

}  // namespace tarvik
