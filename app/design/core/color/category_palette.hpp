#pragma once

#include "app/design/core/color/core_brightness.hpp"
#include "app/design/core/color/core_color.hpp"
#include "app/design/core/color/core_color_scheme.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace tarvik {

/// The nine category hues, in scheme order.
enum class CoreCategoryColor { red, orange, yellow, green, blue, purple, pink, brown, gray };

/// The five roles of a category hue, in scheme order.
enum class CoreCategorySlot { fill, onFill, container, onContainer, outline };

/// The thirteen tone rows of the category palette.
enum class CoreCategoryTone {
  lightFill,
  lightContainer,
  lightOnContainer,
  darkFill,
  darkContainer,
  darkOnContainer,
  darkOutline,
  hcLightFill,
  hcLightOnContainer,
  hcDarkFill,
  hcDarkContainer,
  hcDarkOnContainer,
  hcDarkOutline,
};

/// The tone row's kebab-case key ("light-fill").
std::string_view keyOf(CoreCategoryTone tone);

/// The hue's five scheme tokens in role order ("category-red", "on-category-red",
/// "category-red-container", "on-category-red-container", "category-red-outline").
std::array<CoreColorToken, 5> tokensOf(CoreCategoryColor hue);
CoreColorToken tokenOf(CoreCategoryColor hue, CoreCategorySlot role);

/// The tone row a role takes in a brightness and contrast mode; none for `onFill`.
std::optional<CoreCategoryTone> toneIn(CoreCategorySlot role, CoreBrightness brightness,
                                       bool highContrast);

/// The fixed category colours: the same in every scheme of a brightness and contrast mode,
/// whatever its brand colours.
class CoreCategoryPalette {
 public:
  static CoreColor tone(CoreCategoryColor hue, CoreCategoryTone tone);
  /// The role's tone row entry for the hue; the on-fill colour is white, or black in dark
  /// with high contrast.
  static CoreColor valueOf(CoreCategoryColor hue, CoreCategorySlot role, CoreBrightness brightness,
                           bool highContrast);
  /// The scheme with its 45 category slots replaced.
  static CoreColorScheme applyTo(const CoreColorScheme& scheme, CoreBrightness brightness,
                                 bool highContrast);
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::CoreCategoryColor> {
  static constexpr std::string_view type = "CoreCategoryColor";
  static constexpr std::array<std::string_view, 9> values{
      "red", "orange", "yellow", "green", "blue", "purple", "pink", "brown", "gray"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreCategorySlot> {
  static constexpr std::string_view type = "CoreCategorySlot";
  static constexpr std::array<std::string_view, 5> values{"fill", "onFill", "container",
                                                          "onContainer", "outline"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreCategoryTone> {
  static constexpr std::string_view type = "CoreCategoryTone";
  static constexpr std::array<std::string_view, 13> values{
      "lightFill",          "lightContainer",  "lightOnContainer", "darkFill",
      "darkContainer",      "darkOnContainer", "darkOutline",      "hcLightFill",
      "hcLightOnContainer", "hcDarkFill",      "hcDarkContainer",  "hcDarkOnContainer",
      "hcDarkOutline"};
};
