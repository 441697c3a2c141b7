#pragma once

#include "app/design/components/theme/theme_data.hpp"
#include "app/design/core/theme/core_theme_data.hpp"

namespace tarvik::views {

/// The development environment's one theme: the kit's dark palette with the product's own
/// colours and the Pretendard type scale.
class TarvikTheme {
 public:
  /// The kit theme, built on first use (fonts registered then too).
  static const kit::ThemeData& dark();
  /// The design-token record `dark` is built from.
  static const CoreThemeData& darkCore();
};

}  // namespace tarvik::views
