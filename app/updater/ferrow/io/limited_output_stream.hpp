#pragma once

#include "platform/fs_beneath/beneath_directory.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace tarvik {

/// The output file of one decoded archive entry: writes through a 1 MiB buffer and
/// refuses, before any of it is written, a write that would carry the entry past
/// `limit` bytes, however small its declared size claimed to be. Blocking.
class LimitedOutputStream {
 public:
  LimitedOutputStream(platform::UniqueFd fd, std::filesystem::path path, std::int64_t limit);

  /// Fails with the `FormatError` "Decoded ZIP entry exceeds the <limit>-byte limit."
  /// when `bytes` would pass the limit; nothing of them is written then.
  void writeBytes(std::string_view bytes);
  /// Writes out the buffer and closes the file; file-system errors pass through.
  void close();

  /// Bytes accepted so far.
  std::int64_t written() const { return written_; }
  int fd() const { return fd_.get(); }

 private:
  void flush();

  platform::UniqueFd fd_;
  std::filesystem::path path_;
  std::int64_t limit_;
  std::int64_t written_ = 0;
  std::string buffer_;
};

}  // namespace tarvik
