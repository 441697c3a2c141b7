#pragma once

#include "app/design/core/color/core_color_scheme.hpp"
#include "app/terminal/tarvik_xterm_theme.hpp"

#include <cstdint>

namespace tarvik {

enum class TarvikAnsiColor { black, red, green, yellow, blue, magenta, cyan, white };

struct TarvikPaletteColor {
  TarvikAnsiColor color = TarvikAnsiColor::black;
  bool bright = false;
  bool operator==(const TarvikPaletteColor&) const = default;
};

/// The terminal colours of one colour scheme: the eight ANSI colours tuned for a dark or a
/// light surface, the bright ones drawn toward the scheme's text colour.
class TarvikTerminalPalette {
 public:
  explicit TarvikTerminalPalette(ResolvedColorScheme scheme) : scheme_(std::move(scheme)) {}

  const ResolvedColorScheme& scheme() const { return scheme_; }
  /// The scheme's surface, ARGB.
  std::uint32_t background() const;
  /// The scheme's text on the surface, ARGB.
  std::uint32_t foreground() const;
  /// ARGB.
  std::uint32_t resolve(TarvikPaletteColor color) const;

 private:
  ResolvedColorScheme scheme_;
};

/// The terminal theme of a palette.
TarvikXtermTheme tarvikXtermTheme(const TarvikTerminalPalette& palette);

/// ARGB of a resolved colour with its opacity applied.
std::uint32_t tarvikArgbOf(const CoreColor& color);

}  // namespace tarvik
