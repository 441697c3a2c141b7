#pragma once

#include <array>
#include <cstdint>

namespace tarvik {

/// The colours a terminal draws with and answers colour queries from, each 32-bit ARGB.
struct TarvikXtermTheme {
  std::uint32_t cursor = 0;
  std::uint32_t selection = 0;
  std::uint32_t foreground = 0;
  std::uint32_t background = 0;
  /// Black, red, green, yellow, blue, magenta, cyan, white.
  std::array<std::uint32_t, 8> normal{};
  std::array<std::uint32_t, 8> bright{};
  std::uint32_t searchHitBackground = 0;
  std::uint32_t searchHitBackgroundCurrent = 0;
  std::uint32_t searchHitForeground = 0;

  /// What a session uses until a view gives it the product's theme.
  static const TarvikXtermTheme& defaultDark();

  bool operator==(const TarvikXtermTheme&) const = default;
};

/// The colour of a 256-colour palette index in `theme` (ARGB): 0 to 15 the theme's normal
/// then bright colours, 16 to 231 the 6 × 6 × 6 cube, 232 to 255 the greys.
std::uint32_t xtermPaletteColor(const TarvikXtermTheme& theme, int index);

}  // namespace tarvik
