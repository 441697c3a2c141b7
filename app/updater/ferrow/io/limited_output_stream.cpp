#include "app/updater/ferrow/io/limited_output_stream.hpp"

#include "platform/base/errors.hpp"
#include "platform/fs/write_all.hpp"

namespace tarvik {

namespace {
constexpr std::size_t kLimitedOutputBuffer = 1024 * 1024;
}

LimitedOutputStream::LimitedOutputStream(platform::UniqueFd fd, std::filesystem::path path, std::int64_t limit)
    : fd_(std::move(fd)), path_(std::move(path)), limit_(limit) {}

void LimitedOutputStream::writeBytes(std::string_view bytes) {
  const auto length = static_cast<std::int64_t>(bytes.size());
  if (length > limit_ - written_) {
    throw platform::FormatError("Decoded ZIP entry exceeds the " + std::to_string(limit_) + "-byte limit.");
  }
  written_ += length;
  if (buffer_.size() + bytes.size() > kLimitedOutputBuffer) flush();
  if (bytes.size() >= kLimitedOutputBuffer) {
    platform::writeAll(fd_.get(), bytes, path_);
  } else {
    if (buffer_.capacity() < kLimitedOutputBuffer) buffer_.reserve(kLimitedOutputBuffer);
    buffer_.append(bytes);
  }
}

void LimitedOutputStream::flush() {
  if (buffer_.empty()) return;
  platform::writeAll(fd_.get(), buffer_, path_);
  buffer_.clear();
}

void LimitedOutputStream::close() {
  if (!fd_) return;
  flush();
  fd_ = platform::UniqueFd();
}

}  // namespace tarvik
