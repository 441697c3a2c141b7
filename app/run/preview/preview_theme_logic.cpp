#include "app/run/preview/preview_theme_logic.hpp"

#include "app/design/core/color/core_color_math.hpp"
#include "app/design/core/color/core_primitive_scheme_source.hpp"
#include "app/design/core/color/kuvo_semantic_mapping.hpp"
#include "app/design/core/color/primitive_colors.hpp"
#include "app/design/core/theme/core_theme_presets.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <memory>

namespace tarvik {

namespace {

HslInput previewHsl(std::uint32_t argb) {
  const HslTriple hsl = rgbToHsl(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF));
  return {.hue = hsl.h, .saturation = hsl.s / 100.0, .lightness = hsl.l / 100.0};
}

std::string previewLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

constexpr std::array<PreviewThemeColourRow, 7> kPreviewColourRows{{
    {"Primary", CoreColorToken::primary},
    {"Foreground", CoreColorToken::onSurface},
    {"Secondary", CoreColorToken::secondary},
    {"Accent", CoreColorToken::tertiary},
    {"Base", CoreColorToken::surface},
    {"Error", CoreColorToken::error},
    {"Border", CoreColorToken::outlineVariant},
}};

}  // namespace

CoreThemeData previewThemeWithBrightness(const CoreThemeData& theme, CoreBrightness brightness) {
  if (theme.brightness == brightness) return theme;
  const CoreThemeData& preset = brightness == CoreBrightness::dark ? CoreThemePresets::dark() : CoreThemePresets::light();
  const CoreColorScheme& own = theme.colorScheme;
  CoreColorScheme::Changes accents;
  accents.primary = own.primary();
  accents.onPrimary = own.onPrimary();
  accents.primaryContainer = own.primaryContainer();
  accents.onPrimaryContainer = own.onPrimaryContainer();
  accents.secondary = own.secondary();
  accents.onSecondary = own.onSecondary();
  accents.secondaryContainer = own.secondaryContainer();
  accents.onSecondaryContainer = own.onSecondaryContainer();
  accents.tertiary = own.tertiary();
  accents.onTertiary = own.onTertiary();
  accents.tertiaryContainer = own.tertiaryContainer();
  accents.onTertiaryContainer = own.onTertiaryContainer();
  return theme.copyWith({.brightness = brightness, .colorScheme = preset.colorScheme.copyWith(accents)});
}

const CorePrimitiveSchemeSource& previewPaletteSource(std::uint32_t seedArgb) {
  static std::map<std::uint32_t, std::unique_ptr<CorePrimitiveSchemeSource>> sources;
  auto& slot = sources[seedArgb];
  if (!slot) {
    const HslInput seed = previewHsl(seedArgb);
    auto primitives = std::make_shared<const PrimitiveColors>(PrimitiveColors::generate({
        .primary = seed,
        .secondary = previewHsl(0xFF6F757C),
        .tertiary = seed,
        .success = previewHsl(0xFF3DA65C),
        .info = previewHsl(0xFF3F94F5),
        .warning = previewHsl(0xFFC78500),
        .error = previewHsl(0xFFFF594F),
    }));
    slot = std::make_unique<CorePrimitiveSchemeSource>(std::move(primitives));
  }
  return *slot;
}

CoreThemeData producePreviewTheme(const CoreThemeData& current, const CoreThemeData& base, CoreBrightness brightness,
                                  bool contrast, const CorePrimitiveSchemeSource* palette) {
  const bool dark = brightness == CoreBrightness::dark;
  CoreColorScheme scheme = [&] {
    if (palette) {
      if (dark) return contrast ? palette->highContrastDark() : palette->dark();
      return contrast ? palette->highContrastLight() : palette->light();
    }
    CoreColorScheme own = previewThemeWithBrightness(base, brightness).colorScheme;
    return contrast ? KuvoSemanticMapping::raiseContrast(own, brightness) : own;
  }();
  CoreColorScheme resolved = scheme.resolved(brightness);
  return current.copyWith({.brightness = brightness, .colorScheme = std::move(resolved)});
}

std::vector<PreviewThemePreset> previewThemePresets(const CoreThemeData& panelTheme) {
  auto withPrimary = [&](std::string_view hex) {
    return panelTheme.copyWith({.colorScheme = panelTheme.colorScheme.copyWith(
                                    {.primary = CoreColor::fromHex(hex), .onPrimary = CoreColor::fromHex("#FFFFFF")})});
  };
  return {
      {"Kuvo Light", CoreThemePresets::light()},
      {"Kuvo Dark", CoreThemePresets::dark()},
      {"Ocean", withPrimary("#0369A1")},
      {"Forest", withPrimary("#15803D")},
      {"High Contrast Light", CoreThemePresets::highContrastLight()},
      {"High Contrast Dark", CoreThemePresets::highContrastDark()},
  };
}

std::vector<PreviewThemePreset> filterPreviewThemePresets(std::vector<PreviewThemePreset> presets,
                                                           std::string_view search) {
  const std::string needle = previewLower(search);
  std::erase_if(presets, [&](const PreviewThemePreset& p) { return previewLower(p.name).find(needle) == std::string::npos; });
  return presets;
}

std::span<const PreviewThemeColourRow> previewThemeColourRows() { return kPreviewColourRows; }

CoreThemeData withPreviewThemeColour(const CoreThemeData& theme, CoreColorToken token, const CoreColor& colour) {
  CoreColorScheme::Changes changes;
  changes.set(token, CoreColor::fromHex(colour.toHex()));
  return theme.copyWith({.colorScheme = theme.colorScheme.resolved(theme.brightness).copyWith(changes)});
}

engine::Size previewThemePanelSize(engine::Size window) {
  return {std::min(window.width - 48, 320.0), std::min(window.height - 100, 520.0)};
}

}  // namespace tarvik
