#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvik {

struct TarvikUpdateIdle {
  bool operator==(const TarvikUpdateIdle&) const = default;
};
struct TarvikUpdateChecking {
  bool operator==(const TarvikUpdateChecking&) const = default;
};
struct TarvikUpdateUpToDate {
  bool operator==(const TarvikUpdateUpToDate&) const = default;
};
struct TarvikUpdateAvailable {
  std::string version;
  std::optional<std::int64_t> buildNumber;
  bool mandatory = false;
  bool operator==(const TarvikUpdateAvailable&) const = default;
};
struct TarvikUpdateDownloading {
  std::int64_t received = 0;
  /// 0 or less when unknown.
  std::int64_t total = 0;
  bool operator==(const TarvikUpdateDownloading&) const = default;
  /// `received` over `total`, clamped to 0..1; none without a total.
  std::optional<double> fraction() const;
};
struct TarvikUpdateReady {
  bool mandatory = false;
  bool operator==(const TarvikUpdateReady&) const = default;
};
struct TarvikUpdateInstalling {
  bool operator==(const TarvikUpdateInstalling&) const = default;
};
struct TarvikUpdateFailed {
  std::string message;
  /// A failure of an earlier install, found at start.
  bool interrupted = false;
  /// Whether a new check may be offered.
  bool retryable = true;
  bool operator==(const TarvikUpdateFailed&) const = default;
};
struct TarvikUpdateBlocked {
  std::string version;
  bool operator==(const TarvikUpdateBlocked&) const = default;
};
struct TarvikUpdateFreshInstall {
  std::string version;
  bool operator==(const TarvikUpdateFreshInstall&) const = default;
};
struct TarvikUpdateNotConfigured {
  std::vector<std::string> missing;
  bool operator==(const TarvikUpdateNotConfigured&) const = default;
};

/// What the update dialog shows.
using TarvikUpdateStatus =
    std::variant<TarvikUpdateIdle, TarvikUpdateChecking, TarvikUpdateUpToDate, TarvikUpdateAvailable,
                 TarvikUpdateDownloading, TarvikUpdateReady, TarvikUpdateInstalling, TarvikUpdateFailed,
                 TarvikUpdateBlocked, TarvikUpdateFreshInstall, TarvikUpdateNotConfigured>;

}  // namespace tarvik
