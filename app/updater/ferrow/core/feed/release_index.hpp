#pragma once

#include "app/updater/ferrow/core/feed/desktop_version_info.hpp"
#include "app/updater/ferrow/core/feed/release_descriptor.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvik {

/// A release that cannot be applied in place and must be installed from a fresh download.
struct ReleaseFreshInstall {
  std::string downloadUrl;  // normalised address text
  std::optional<std::string> message;

  bool operator==(const ReleaseFreshInstall&) const = default;
  nlohmann::ordered_json toJson() const;
};

/// A staged rollout. The salt is carried and signed; no installation bucket is computed.
struct ReleaseRollout {
  std::int64_t percentage = 0;
  std::string salt;

  bool operator==(const ReleaseRollout&) const = default;
  nlohmann::ordered_json toJson() const;
};

/// The oldest version that may still run, and from when that is enforced.
struct ReleaseSupportPolicy {
  std::string minimumSupportedVersion;
  Microseconds enforcedAfter{};

  bool operator==(const ReleaseSupportPolicy&) const = default;
  nlohmann::ordered_json toJson() const;
  /// True when the running version is older than the minimum supported one.
  bool appliesTo(const DesktopVersionInfo& running) const;
  /// True when the policy applies and `now` is not before `enforcedAfter`.
  bool isEnforced(const DesktopVersionInfo& running, Microseconds now) const;
};

/// One published release in the index.
struct ReleaseIndexItem {
  std::string version;
  /// From "buildNumber", else "shortVersion"; kept as given, counted only from 1 up.
  std::optional<std::int64_t> buildNumber;
  std::string platform;
  std::string channel = "stable";
  bool mandatory = false;
  /// The descriptor's address, normalised; not resolved against the feed address.
  std::string release;
  std::optional<ReleaseFreshInstall> freshInstall;
  std::optional<ReleaseRollout> rollout;

  bool operator==(const ReleaseIndexItem&) const = default;
  nlohmann::ordered_json toJson() const;
  /// The version this item is compared by; throws the version parser's `FormatError`.
  DesktopVersionInfo versionInfo() const;
};

/// "app-archive.json": every published release of every platform and channel.
struct ReleaseIndex {
  std::int64_t schemaVersion = 3;
  std::string appName;
  std::vector<ReleaseIndexItem> items;
  std::optional<ReleaseSupportPolicy> supportPolicy;
  std::optional<ReleaseSignature> signature;

  bool operator==(const ReleaseIndex&) const = default;

  /// Throws `FormatError` (the fixed sentences, or the date and address parsers'),
  /// or `FeedTypeError`. One bad item fails the whole index.
  static ReleaseIndex fromJson(const nlohmann::ordered_json& json);
  nlohmann::ordered_json toJson() const;
  nlohmann::ordered_json toCanonicalSignatureJson() const;
  /// The bytes the index's signature covers.
  std::string canonicalSignatureBytes() const;
};

/// The item to offer: on the client's platform and channel (exact), fully rolled out, and
/// newer than the running version; the highest by `compareDesktopVersions`, the later in
/// the feed among equals. Nothing when none is left. Throws the version parser's
/// `FormatError` for an item that reaches the comparison with a bad version text.
std::optional<ReleaseIndexItem> selectReleaseIndexItem(const DesktopVersionInfo& running, const ReleaseIndex& index,
                                                       std::string_view platform, std::string_view channel);

}  // namespace tarvik
