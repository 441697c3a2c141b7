#pragma once

#include "platform/base/enum_names.hpp"

#include <stdexcept>
#include <string_view>

namespace tarvik {

/// Why an AI turn failed, in declaration order.
enum class IdeAiFailureKind {
  unfunded,
  creditLimit,
  companyLimit,
  unavailable,
  tooLarge,
  rateLimited,
  offline,
  timeout,
  truncated,
  invalid,
  signedOut,
  failed,
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::IdeAiFailureKind> {
  static constexpr std::string_view type = "IdeAiFailureKind";
  static constexpr std::array<std::string_view, 12> values{
      "unfunded", "creditLimit", "companyLimit", "unavailable", "tooLarge", "rateLimited",
      "offline",  "timeout",     "truncated",    "invalid",     "signedOut", "failed"};
};

namespace tarvik {

/// The kind of a cloud AI error code; exact and case-sensitive, unknown codes are `failed`.
IdeAiFailureKind ideAiFailureKindFromCode(std::string_view code);

/// The one exception through which every failure of an AI turn reaches its caller.
/// Text form: "IdeAiFailure(" kind ")".
class IdeAiFailure : public std::runtime_error {
 public:
  explicit IdeAiFailure(IdeAiFailureKind kind);
  IdeAiFailureKind kind() const { return kind_; }

 private:
  IdeAiFailureKind kind_;
};

}  // namespace tarvik
