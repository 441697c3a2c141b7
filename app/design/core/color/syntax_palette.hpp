#pragma once

#include "app/design/core/color/core_brightness.hpp"
#include "app/design/core/color/core_color.hpp"
#include "app/design/core/color/core_color_scheme.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace tarvik {

enum class CoreSyntaxHue { purple, yellow, lime };
enum class CoreSyntaxShade { light, dark };
enum class CoreSyntaxSlot { keyword, type, function, string };

/// The slot's scheme token ("syntax-keyword").
CoreColorToken tokenOf(CoreSyntaxSlot slot);
/// The slot's palette hue; none for `function`, which takes the caller's colour.
std::optional<CoreSyntaxHue> hueOf(CoreSyntaxSlot slot);

/// The fixed code-syntax colours.
class CoreSyntaxPalette {
 public:
  static CoreColor tone(CoreSyntaxHue hue, CoreSyntaxShade shade);
  static CoreColor valueOf(CoreSyntaxSlot slot, CoreBrightness brightness,
                           const CoreColor& functionColor);
  /// The scheme with its four syntax slots replaced; the function slot gets
  /// `functionColor` itself.
  static CoreColorScheme applyTo(const CoreColorScheme& scheme, CoreBrightness brightness,
                                 const CoreColor& functionColor);
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::CoreSyntaxHue> {
  static constexpr std::string_view type = "CoreSyntaxHue";
  static constexpr std::array<std::string_view, 3> values{"purple", "yellow", "lime"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreSyntaxShade> {
  static constexpr std::string_view type = "CoreSyntaxShade";
  static constexpr std::array<std::string_view, 2> values{"light", "dark"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreSyntaxSlot> {
  static constexpr std::string_view type = "CoreSyntaxSlot";
  static constexpr std::array<std::string_view, 4> values{"keyword", "type", "function", "string"};
};
