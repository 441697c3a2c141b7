#include "app/design/core/theme/core_theme_presets.hpp"

#include "app/design/core/color/kuvo_semantic_mapping.hpp"

namespace tarvik {

namespace {

CoreThemeData themeOf(const CoreColorScheme& scheme, CoreBrightness brightness) {
  return {.colorScheme = scheme, .brightness = brightness};
}

}  // namespace

const ResolvedColorScheme& CoreThemePresets::lightColorScheme() {
  static const ResolvedColorScheme scheme =
      KuvoSemanticMapping::light().resolved(CoreBrightness::light);
  return scheme;
}

const ResolvedColorScheme& CoreThemePresets::darkColorScheme() {
  static const ResolvedColorScheme scheme =
      KuvoSemanticMapping::dark().resolved(CoreBrightness::dark);
  return scheme;
}

const ResolvedColorScheme& CoreThemePresets::highContrastLightColorScheme() {
  static const ResolvedColorScheme scheme =
      KuvoSemanticMapping::highContrastLight().resolved(CoreBrightness::light);
  return scheme;
}

const ResolvedColorScheme& CoreThemePresets::highContrastDarkColorScheme() {
  static const ResolvedColorScheme scheme =
      KuvoSemanticMapping::highContrastDark().resolved(CoreBrightness::dark);
  return scheme;
}

const CoreThemeData& CoreThemePresets::light() {
  static const CoreThemeData theme = themeOf(lightColorScheme(), CoreBrightness::light);
  return theme;
}

const CoreThemeData& CoreThemePresets::dark() {
  static const CoreThemeData theme = themeOf(darkColorScheme(), CoreBrightness::dark);
  return theme;
}

const CoreThemeData& CoreThemePresets::highContrastLight() {
  static const CoreThemeData theme = themeOf(highContrastLightColorScheme(), CoreBrightness::light);
  return theme;
}

const CoreThemeData& CoreThemePresets::highContrastDark() {
  static const CoreThemeData theme = themeOf(highContrastDarkColorScheme(), CoreBrightness::dark);
  return theme;
}

}  // namespace tarvik
