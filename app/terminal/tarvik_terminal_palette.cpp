#include "app/terminal/tarvik_terminal_palette.hpp"

#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/color/color_contrast.hpp"

#include <array>
#include <cmath>

namespace tarvik {

namespace {

constexpr std::array<std::uint32_t, 7> kPaletteOnDark{0xFF282C34, 0xFFE06C75, 0xFF98C379, 0xFFE5C07B,
                                                       0xFF61AFEF, 0xFFC678DD, 0xFF56B6C2};
constexpr std::array<std::uint32_t, 7> kPaletteOnLight{0xFF1B1D23, 0xFFB42331, 0xFF28733C, 0xFF8C6500,
                                                        0xFF2367B1, 0xFF8B3FB1, 0xFF087780};

std::uint32_t paletteLerp(std::uint32_t a, std::uint32_t b, double t) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double from = double(a >> shift & 0xFF);
    const double to = double(b >> shift & 0xFF);
    out |= std::uint32_t(std::lround(from + (to - from) * t)) << shift;
  }
  return out;
}

}  // namespace

std::uint32_t tarvikArgbOf(const CoreColor& color) { return kit::CoreColorToToolkit::toValue(color).value; }

std::uint32_t TarvikTerminalPalette::background() const { return tarvikArgbOf(scheme_.surface()); }

std::uint32_t TarvikTerminalPalette::foreground() const { return tarvikArgbOf(scheme_.onSurface()); }

std::uint32_t TarvikTerminalPalette::resolve(TarvikPaletteColor color) const {
  const std::uint32_t onSurface = foreground();
  std::uint32_t base = onSurface;
  if (color.color != TarvikAnsiColor::white) {
    const bool dark = CoreContrast::relativeLuminance(CoreColor(background() | 0xFF000000u)) < 0.5;
    base = (dark ? kPaletteOnDark : kPaletteOnLight)[std::size_t(color.color)];
  }
  return color.bright ? paletteLerp(base, onSurface, 0.35) : base;
}

TarvikXtermTheme tarvikXtermTheme(const TarvikTerminalPalette& palette) {
  const ResolvedColorScheme& s = palette.scheme();
  TarvikXtermTheme theme{
      .cursor = palette.foreground(),
      .selection = tarvikArgbOf(CoreColor(tarvikArgbOf(s.primary())).withOpacity(0.35)),
      .foreground = tarvikArgbOf(s.onSurface()),
      .background = palette.background(),
      .searchHitBackground = tarvikArgbOf(CoreColor(tarvikArgbOf(s.warning())).withOpacity(0.45)),
      .searchHitBackgroundCurrent = tarvikArgbOf(s.warning()),
      .searchHitForeground = tarvikArgbOf(s.onSurface()),
  };
  for (int i = 0; i < 8; ++i) {
    theme.normal[std::size_t(i)] = palette.resolve({TarvikAnsiColor(i), false});
    theme.bright[std::size_t(i)] = palette.resolve({TarvikAnsiColor(i), true});
  }
  return theme;
}

}  // namespace tarvik
