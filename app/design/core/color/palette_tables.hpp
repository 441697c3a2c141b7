#pragma once

// The fixed colour tables of the category and syntax palettes; not for use elsewhere.

#include <array>
#include <cstdint>

namespace tarvik::detail {

/// ARGB by category tone row, then by hue.
const std::array<std::array<std::uint32_t, 9>, 13>& categoryTones();

/// ARGB by syntax hue, then by shade (light, dark).
const std::array<std::array<std::uint32_t, 2>, 3>& syntaxTones();

}  // namespace tarvik::detail
