#pragma once

#include "engine/painting/edge_insets.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// Whether a page answered yes: the JSON value `true` or the JSON string "true" (pages
/// that stringify their answers give the latter).
bool isPageTrue(std::string_view scriptResult);

/// Asks whether the page publishes a usable `window.tarvikPreviewTheme` (version 1 with a
/// `setTheme` function).
std::string_view previewThemeProbeScript();

/// Hands `themeJson` (a JSON object) to the page's `setTheme`; answers whether the page
/// applied it.
std::string previewThemeApplyScript(std::string_view themeJson);

/// The page's opaque background as CSS text, or null: the page's own
/// `getBackgroundColor` first; a toolkit canvas page has no CSS background to read.
std::string_view previewBackgroundScript();

/// Draws `svg` (none: removes the drawing) over the page in a shadow-rooted host kept on
/// `document` under `Symbol.for('tarvik.preview.measurements')`. Answers whether the page
/// now shows the drawing.
std::string previewMeasurementScript(const std::optional<std::string>& svg);

/// Keeps the page laid out as if the device's safe-area insets were `insets` (none: stops
/// doing so and restores the page). The page's probe element and viewport meta are watched,
/// so the insets survive the page engine recreating them on a hot restart.
std::string previewSafeAreaScript(const std::optional<engine::EdgeInsets>& insets);

}  // namespace tarvik
