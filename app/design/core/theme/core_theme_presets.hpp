#pragma once

#include "app/design/core/color/core_color_scheme.hpp"
#include "app/design/core/theme/core_theme_data.hpp"

namespace tarvik {

/// The house themes and their resolved schemes, each built on first read and shared for
/// the rest of the run.
class CoreThemePresets {
 public:
  static const ResolvedColorScheme& lightColorScheme();
  static const ResolvedColorScheme& darkColorScheme();
  static const ResolvedColorScheme& highContrastLightColorScheme();
  static const ResolvedColorScheme& highContrastDarkColorScheme();

  static const CoreThemeData& light();
  static const CoreThemeData& dark();
  static const CoreThemeData& highContrastLight();
  static const CoreThemeData& highContrastDark();
};

}  // namespace tarvik
