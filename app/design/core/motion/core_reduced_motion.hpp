#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <chrono>
#include <string_view>

namespace tarvik {

/// Shortens animations when the user asks for less motion.
struct CoreReducedMotion {
  /// Under reduced motion a duration of 1 to 500 whole milliseconds becomes zero; shorter
  /// and longer ones, and every duration without reduced motion, stay as they are.
  static std::chrono::microseconds resolve(std::chrono::microseconds duration, bool reduced);
};

/// How a pressed component with a hard cast shadow moves: `defaultMotion` moves into its
/// shadow by the geometry constraint's cast offset, `reverse` by the negated offset, and
/// `noShadow` has neither shadow nor press movement. Without a cast shadow or offset the
/// press movement is zero for every value.
enum class CoreCastMotion { defaultMotion, noShadow, reverse };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::CoreCastMotion> {
  static constexpr std::string_view type = "CoreCastMotion";
  static constexpr std::array<std::string_view, 3> values{"defaultMotion", "noShadow", "reverse"};
};
