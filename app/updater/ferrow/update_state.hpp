#pragma once

#include "app/updater/ferrow/core/feed/release_descriptor.hpp"
#include "app/updater/ferrow/core/feed/release_index.hpp"
#include "app/updater/ferrow/core/update_diagnostics.hpp"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <variant>

namespace tarvik {

/// What an accepted install left to clean up; nothing on this platform.
struct UpdateCleanupReport {
  bool operator==(const UpdateCleanupReport&) const = default;
};

struct UpdateIdle {};
struct UpdateChecking {};
struct UpdateAvailable {
  ReleaseDescriptor descriptor;
  bool mandatory = false;
};
struct UpdateBlockedBySupportPolicy {
  ReleaseDescriptor descriptor;
  ReleaseSupportPolicy policy;
};
struct UpdateFreshInstallRequired {
  ReleaseDescriptor descriptor;
  ReleaseFreshInstall freshInstall;
  bool required = false;
};
struct UpdateDownloading {
  std::int64_t receivedBytes = 0;
  std::int64_t totalBytes = 0;
};
struct UpdateReadyToInstall {
  bool mandatory = false;
};
struct UpdateInstalling {
  std::optional<UpdateCleanupReport> cleanupReport;
};
struct UpdateFailed {
  std::exception_ptr error;
  std::shared_ptr<const UpdateProblemReport> report;
};

/// The updater controller's observable state.
using UpdateState = std::variant<UpdateIdle, UpdateChecking, UpdateAvailable, UpdateBlockedBySupportPolicy,
                                 UpdateFreshInstallRequired, UpdateDownloading, UpdateReadyToInstall,
                                 UpdateInstalling, UpdateFailed>;

struct ManualUpdateCheckUpToDate {};
struct ManualUpdateCheckAvailable {
  ReleaseDescriptor descriptor;
  bool mandatory = false;
};
struct ManualUpdateCheckBlockedBySupportPolicy {
  ReleaseDescriptor descriptor;
};
struct ManualUpdateCheckFreshInstallRequired {
  ReleaseDescriptor descriptor;
};
struct ManualUpdateCheckFailed {
  std::exception_ptr error;
};

/// The answer of a check the user asked for.
using ManualUpdateCheckResult =
    std::variant<ManualUpdateCheckUpToDate, ManualUpdateCheckAvailable, ManualUpdateCheckBlockedBySupportPolicy,
                 ManualUpdateCheckFreshInstallRequired, ManualUpdateCheckFailed>;

}  // namespace tarvik
