#pragma once

#include <unistd.h>

#include <utility>

namespace ferrow::transactions {

/// Owns one file descriptor; -1 means none. Moving leaves the source at -1; move
/// assignment closes the previous descriptor first.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(int fd) : fd_(fd < 0 ? -1 : fd) {}
  UniqueHandle(UniqueHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace ferrow::transactions
