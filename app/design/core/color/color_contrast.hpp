#pragma once

#include "app/design/core/color/core_color.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <string_view>

namespace tarvik {

/// A required contrast minimum (WCAG 2).
enum class CoreContrastLevel {
  aaNormalText,  ///< 4.5, AA for normal text
  nonText,       ///< 3.0, non-text contrast
};

double minimumRatio(CoreContrastLevel level);

/// WCAG 2 contrast measures. Every colour must be resolved; a background (and the colour of
/// `relativeLuminance`) must be opaque, else `ArgumentError` ("background" or "color").
class CoreContrast {
 public:
  static double relativeLuminance(const CoreColor& color);
  /// 1.0 to 21.0. The foreground may be translucent: it is composited over the background.
  static double ratio(const CoreColor& foreground, const CoreColor& background);
  /// An opaque foreground is returned as is; otherwise the channel-wise blend as a literal.
  static CoreColor compositeOver(const CoreColor& foreground, const CoreColor& background);
  static bool meets(const CoreColor& foreground, const CoreColor& background,
                    CoreContrastLevel level);
};

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::CoreContrastLevel> {
  static constexpr std::string_view type = "CoreContrastLevel";
  static constexpr std::array<std::string_view, 2> values{"aaNormalText", "nonText"};
};
