#pragma once

#include <filesystem>
#include <string_view>

namespace tarvik::platform {

/// Writes all of `bytes` to `fd`, retrying short writes and interruptions. A failure throws
/// `filesystem_error` naming `path` with the errno of the failed write.
void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path);

}  // namespace tarvik::platform
