#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik::platform {

struct AtomicWriteOptions {
  /// Permission bits of a new file (before the umask). An existing target keeps its own.
  mode_t newFileMode = 0666;
  /// Called with the temporary file's path after it is written and flushed, just before
  /// the rename; a test throws here to stand for a crash at that point.
  std::function<void(const std::filesystem::path& temporary)> beforeRename;
};

/// Replaces `target` with `bytes` so that a reader or a crash sees either the old file or
/// the new one, never a mix: the bytes go to a temporary file beside the target (its name
/// starts with "." and contains ".tarvik-tmp-"), which is flushed, renamed over the
/// target, and the directory flushed. On failure the temporary file is removed and the
/// target is untouched. Blocking: call it off the loop.
void atomicReplace(const std::filesystem::path& target, std::string_view bytes,
                   const AtomicWriteOptions& options = {});

/// The temporary name used beside `target` (the random part differs per call).
std::filesystem::path temporarySiblingOf(const std::filesystem::path& target);

/// Flushes a directory's entries to disk.
void syncDirectory(const std::filesystem::path& directory);

/// Reads a whole file. Throws `std::filesystem::filesystem_error` when it cannot be read
/// and `FormatError` when it is larger than `maxBytes`.
std::string readFileBytes(const std::filesystem::path& path,
                          std::optional<std::size_t> maxBytes = std::nullopt);

}  // namespace tarvik::platform
