#pragma once

#include "app/design/components/components/icon/builtin_icons.hpp"

#include <array>
#include <cstddef>

namespace tarvik::kit {
class IconResolver;
}

namespace tarvik::views {

inline constexpr std::size_t kTarvikBuiltinIconCount = 81;

/// The line icons the views draw without ever loading them, generated at build time from
/// the pinned Lucide set (see tarvik_icons.cmake): ids "lucide:" and the name, 24 by 24.
extern const std::array<kit::BuiltinGlyph, kTarvikBuiltinIconCount> kTarvikBuiltinGlyphs;

/// Registers every built-in line icon with `resolver`, replacing a record already there.
void registerTarvikIcons(kit::IconResolver& resolver);
/// The same with the process's resolver; the entry point calls it once before the first
/// view is built.
void registerTarvikIcons();

}  // namespace tarvik::views
