#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace tarvik {

/// The largest screenshot an issue may carry.
inline constexpr std::size_t kCustomerScreenshotMaxBytes = 1'048'576;

struct CustomerScreenshotRead {
  enum class Outcome { read, tooLarge, unreadable };
  Outcome outcome = Outcome::unreadable;
  std::string bytes;
};

/// Reads a chosen screenshot: opened once, refused unless it is a regular file, and never
/// read past one byte over the limit, so a file that grows, a pipe or a device cannot make
/// the read unbounded. Blocking: run it off the event loop.
CustomerScreenshotRead readCustomerScreenshotFile(const std::filesystem::path& path);

}  // namespace tarvik
