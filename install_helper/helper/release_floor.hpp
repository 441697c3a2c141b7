#pragma once

#include "install_helper/recovery/kept_helper_state.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ferrow::helper {

/// A release by its signed version and build number.
struct ReleaseMark {
  std::string version;
  std::int64_t buildNumber = 0;
  bool operator==(const ReleaseMark&) const = default;
};

/// The highest release the helper has accepted for one installation, kept in its own state
/// so that a caller who names an older installed release still cannot go below it.
/// "release-floor-<SHA-256 of package id, line feed, target path>.json", canonical JSON of
/// {"buildNumber":…,"version":…}.
std::string releaseFloorFileName(std::string_view packageId, std::string_view target);
std::optional<ReleaseMark> readReleaseFloor(const recovery::KeptHelperState& state, std::string_view packageId,
                                            std::string_view target);

/// Refuses with `NativeInstallAuthorizationError` "release is older than one already
/// installed here" a release below the floor. The same release as the floor passes, so
/// that an install that failed after it was put in place may be tried again.
void requireReleaseFloor(const recovery::KeptHelperState& state, std::string_view packageId, std::string_view target,
                         const ReleaseMark& release);
/// Raises the floor to `release` once it is in place; a lower release leaves it. Only a
/// release that was installed raises it: one refused or rolled back later must not keep a
/// lower release that is offered next from being installed.
void raiseReleaseFloor(const recovery::KeptHelperState& state, std::string_view packageId, std::string_view target,
                       const ReleaseMark& release);

}  // namespace ferrow::helper
