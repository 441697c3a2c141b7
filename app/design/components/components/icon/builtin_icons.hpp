#pragma once

#include "app/design/core/icons/icon_svg_data.hpp"

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace tarvik::kit {

/// One glyph of the built-in set, as generated from the pinned Lucide set at build time.
struct BuiltinGlyph {
  std::string_view id;  ///< "lucide:" and the name
  std::string_view body;
  int width;
  int height;
};

inline constexpr std::size_t kBuiltinIconCount = 69;

/// The generated table (see builtin_icons.cmake).
extern const std::array<BuiltinGlyph, kBuiltinIconCount> kBuiltinGlyphs;

/// The built-in glyphs by icon id, built once.
const std::map<std::string, IconSvgData, std::less<>>& builtinIcons();

}  // namespace tarvik::kit
