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
/// installed here" a release below the floor; otherwise raises the floor to it. The same
/// release as the floor passes, so that an install that was refused later or rolled back
/// may be tried again.
void holdReleaseFloor(const recovery::KeptHelperState& state, std::string_view packageId, std::string_view target,
                      const ReleaseMark& release);

}  // namespace ferrow::helper
