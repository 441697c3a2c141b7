#include "app/customer/preview/customer_preview_theme.hpp"

#include "app/views/tarvik_fonts.hpp"

#include "app/design/core/color/kuvo_semantic_mapping.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include <cstdint>
#include <string>

namespace tarvik {

namespace {

CoreThemeData previewThemeFor() {
  const auto c = [](std::uint32_t argb) { return CoreColor(argb); };
  CoreColorScheme scheme = KuvoSemanticMapping::light().copyWith({
      .surface = c(0xFFFFFFFF),
      .surfaceContainerLow = c(0xFFF9FAFA),
      .surfaceContainer = c(0xFFF4F5F6),
      .surfaceContainerHighest = c(0xFFE4E6E7),
      .onSurface = c(0xFF1D2025),
      .onSurfaceVariant = c(0xFF545961),
      .link = c(0xFF0860B3),
      .error = c(0xFFD81F23),
      .onErrorContainer = c(0xFFB50D16),
      .success = c(0xFF0E863E),
      .onSuccessContainer = c(0xFF096D31),
      .warning = c(0xFFA3660C),
      .onWarningContainer = c(0xFF8A5108),
      .outlineVariant = c(0xFFCFD1D4),
      .disabledContent = c(0xFFB1B5BA),
  });
  CoreTypography typography = defaultTypography().map([](const CoreTextStyle& role) {
    CoreTextStyle out = role;
    out.fontFamily = std::string(views::kTarvikPretendard);
    return out;
  });
  return CoreThemeData{
      .colorScheme = std::move(scheme),
      .brightness = CoreBrightness::light,
      .designSystem = DesignSystem::kuvo,
      .typography = std::move(typography),
      .defaultSurface = std::nullopt,
      .geometry = CoreThemePresets::light().geometry,
      .textScaling = 1.0,
      .sizeScaling = 1.0,
      .radiusScaling = 1.0,
      .tapSoundEnabled = true,
  };
}

}  // namespace

const CoreThemeData& CustomerPreviewTheme::lightCore() {
  static const CoreThemeData core = previewThemeFor();
  return core;
}

const kit::ThemeData& CustomerPreviewTheme::light() {
  static const kit::ThemeData theme = [] {
    views::ensureTarvikFontsRegistered();
    return kit::ThemeData::fromCore(lightCore());
  }();
  return theme;
}

}  // namespace tarvik
