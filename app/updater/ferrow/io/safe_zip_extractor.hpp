#pragma once

#include "app/updater/ferrow/io/zip_preflight.hpp"
#include "platform/async/awaitable_fwd.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace tarvik {

/// Unpacks a downloaded release archive into the stage with every structure and limit
/// proven first: a header preflight, then a check of the decoded entry list, then each
/// entry streamed through an output limited by what is left of the byte budget, so an
/// archive can never claim more than `maxTotalBytes` of disk however its headers lie.
/// Entries are written below a temporary folder beside the stage, through directory
/// descriptors that never follow a link, and merged into the stage at the end; the
/// temporary folder is removed on success and on failure (the stage may then already
/// hold some merged entries: the caller deletes it). Holds no state.
class SafeZipExtractor {
 public:
  static constexpr std::int64_t maxEntries = kZipMaxEntries;
  static constexpr std::int64_t maxTotalBytes = 8589934592;
  static constexpr std::int64_t maxEntryBytes = 4294967296;

  /// Runs `preflightZipArchive` over the file with the extractor's limits, off the loop.
  awaitable<void> preflight(std::filesystem::path archive, bool rejectSymlinks = false) const;

  /// Unpacks `archive` into `destination`. `platformName` "linux" (or empty) gives files
  /// 0755 when their entry has an execute bit and 0644 otherwise, folders 0755; "windows"
  /// leaves permissions alone; "macos" fails with `UnsupportedError` (those archives are
  /// unpacked by the system's own tool). Structural and limit failures are `FormatError`s;
  /// file-system failures pass through.
  awaitable<void> extract(std::filesystem::path archive, std::filesystem::path destination,
                          std::string platformName) const;

  /// The blocking body of `extract`, for callers already off the loop.
  void extractBlocking(const std::filesystem::path& archive, const std::filesystem::path& destination,
                       const std::string& platformName) const;

};

}  // namespace tarvik
