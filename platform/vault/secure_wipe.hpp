#pragma once

#include <cstddef>
#include <string>

namespace tarvik::platform {

/// Overwrites `size` bytes at `data` with zeros in a way the compiler may not drop.
void secureWipe(void* data, std::size_t size);

/// Zeroes the string's bytes (including its spare capacity) and empties it.
void secureWipe(std::string& text);

/// Wipes the string it guards when it goes out of scope.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& text) : text_(text) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { secureWipe(text_); }

 private:
  std::string& text_;
};

}  // namespace tarvik::platform
