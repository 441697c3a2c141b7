#pragma once

#include "app/design/core/color/core_brightness.hpp"
#include "app/design/core/color/core_color.hpp"
#include "app/design/core/color/core_color_token.hpp"
#include "app/design/core/theme/core_theme_data.hpp"

#include "engine/foundation/geometry.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

class CorePrimitiveSchemeSource;

/// `theme` in `brightness`: the theme itself when it already has it; otherwise the preset
/// scheme of that brightness with the theme's twelve accent slots (primary, secondary and
/// tertiary with their containers and on-colours), so an app's accents survive a switch
/// between light and dark while surfaces and text follow the preset.
CoreThemeData previewThemeWithBrightness(const CoreThemeData& theme, CoreBrightness brightness);

/// The scheme source of a palette whose seed colour is `seedArgb`: the standard semantic
/// mappings over primitives generated around the seed. Built once per seed.
const CorePrimitiveSchemeSource& previewPaletteSource(std::uint32_t seedArgb);

/// The theme the preview theme controls produce: `current` copied with `brightness` and a
/// scheme resolved for it. Without a palette the scheme is `base` in that brightness,
/// raised in contrast when `contrast` is set; with one, the palette's scheme for the
/// brightness and contrast.
CoreThemeData producePreviewTheme(const CoreThemeData& current, const CoreThemeData& base, CoreBrightness brightness,
                                  bool contrast, const CorePrimitiveSchemeSource* palette);

/// A named theme of the customisation panel.
struct PreviewThemePreset {
  std::string name;
  CoreThemeData theme;
};

/// "Kuvo Light", "Kuvo Dark", "Ocean" and "Forest" (the panel's theme with a new primary),
/// "High Contrast Light", "High Contrast Dark", in this order.
std::vector<PreviewThemePreset> previewThemePresets(const CoreThemeData& panelTheme);
/// The presets whose lower-cased name contains the lower-cased `search`.
std::vector<PreviewThemePreset> filterPreviewThemePresets(std::vector<PreviewThemePreset> presets,
                                                           std::string_view search);

/// A colour row of the customisation panel: its label and the slot it edits.
struct PreviewThemeColourRow {
  std::string_view label;
  CoreColorToken token;
};
/// "Primary", "Foreground", "Secondary", "Accent", "Base", "Error", "Border".
std::span<const PreviewThemeColourRow> previewThemeColourRows();
/// `theme` with its resolved scheme's `token` slot set to `colour`, taken through its
/// hexadecimal form (so a token colour is refused with the hex parser's error).
CoreThemeData withPreviewThemeColour(const CoreThemeData& theme, CoreColorToken token, const CoreColor& colour);

/// The customisation popover's box in a window of `window`: at most 320 × 520, and 48
/// narrower and 100 lower than the window.
engine::Size previewThemePanelSize(engine::Size window);

}  // namespace tarvik
