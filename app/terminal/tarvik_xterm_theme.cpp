#include "app/terminal/tarvik_xterm_theme.hpp"

namespace tarvik {

const TarvikXtermTheme& TarvikXtermTheme::defaultDark() {
  static const TarvikXtermTheme theme{
      .cursor = 0xAAAEAFAD,
      .selection = 0xAAAEAFAD,
      .foreground = 0xFFCCCCCC,
      .background = 0xFF1E1E1E,
      .normal = {0xFF000000, 0xFFCD3131, 0xFF0DBC79, 0xFFE5E510, 0xFF2472C8, 0xFFBC3FBC, 0xFF11A8CD, 0xFFE5E5E5},
      .bright = {0xFF666666, 0xFFF14C4C, 0xFF23D18B, 0xFFF5F543, 0xFF3B8EEA, 0xFFD670D6, 0xFF29B8DB, 0xFFFFFFFF},
      .searchHitBackground = 0xFFFFFF2B,
      .searchHitBackgroundCurrent = 0xFF31FF26,
      .searchHitForeground = 0xFF000000,
  };
  return theme;
}

std::uint32_t xtermPaletteColor(const TarvikXtermTheme& theme, int index) {
  if (index < 8) return theme.normal[std::size_t(index)];
  if (index < 16) return theme.bright[std::size_t(index - 8)];
  if (index < 232) {
    static constexpr std::array<std::uint32_t, 6> levels{0, 95, 135, 175, 215, 255};
    const int n = index - 16;
    return 0xFF000000u | levels[std::size_t(n / 36)] << 16 | levels[std::size_t(n / 6 % 6)] << 8 |
           levels[std::size_t(n % 6)];
  }
  const auto grey = std::uint32_t(8 + 10 * (index - 232));
  return 0xFF000000u | grey << 16 | grey << 8 | grey;
}

}  // namespace tarvik
