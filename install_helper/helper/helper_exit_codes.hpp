#pragma once

namespace ferrow::helper {

/// The helper's exit statuses, shared with the client that starts it. An exit status holds
/// 0..255, so the Windows numbers for a wait time-out, a missing elevation and a retry
/// (258, 740 and 1237) become 124, 77 and 75 here; 258 would otherwise read as 2.
enum HelperExitCode : int {
  kExitSuccess = 0,
  kExitHelperUnavailable = 2,
  kExitAccessDenied = 5,
  kExitRetry = 75,
  kExitElevationRequired = 77,
  kExitWaitTimeout = 124,
  kExitBadArguments = 160,
};

/// The Windows numbers, kept as logic for Windows-shaped callers.
inline constexpr int kWindowsExitWaitTimeout = 258;
inline constexpr int kWindowsExitElevationRequired = 740;
inline constexpr int kWindowsExitRetry = 1237;

/// The Windows number of an exit status, for Windows-shaped callers.
constexpr int toWindowsExitCode(int code) {
  switch (code) {
    case kExitWaitTimeout:
      return kWindowsExitWaitTimeout;
    case kExitElevationRequired:
      return kWindowsExitElevationRequired;
    case kExitRetry:
      return kWindowsExitRetry;
    default:
      return code;
  }
}

}  // namespace ferrow::helper
