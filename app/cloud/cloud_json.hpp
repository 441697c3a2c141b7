#pragma once

#include "app/contracts/json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// Zeroes every text value inside `value` and makes it null. Used before a
/// token reply is dropped.
void wipeJson(Json& value) noexcept;

/// A JSON value that may hold tokens: its texts are wiped when it is dropped or replaced.
class SecretJson {
 public:
  SecretJson() = default;
  explicit SecretJson(Json value) : value_(std::move(value)) {}
  SecretJson(const SecretJson& other) : value_(other.value_) {}
  SecretJson(SecretJson&& other) noexcept : value_(std::move(other.value_)) { other.value_ = nullptr; }
  SecretJson& operator=(const SecretJson& other) {
    if (this != &other) {
      wipeJson(value_);
      value_ = other.value_;
    }
    return *this;
  }
  SecretJson& operator=(SecretJson&& other) noexcept {
    if (this != &other) {
      wipeJson(value_);
      value_ = std::move(other.value_);
      other.value_ = nullptr;
    }
    return *this;
  }
  ~SecretJson() { wipeJson(value_); }

  const Json& value() const { return value_; }

 private:
  Json value_;
};

/// The text member `key` of an object, or none when absent or not a text.
std::optional<std::string> jsonText(const Json& object, std::string_view key);

}  // namespace tarvik
