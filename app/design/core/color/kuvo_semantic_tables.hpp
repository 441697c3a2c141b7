#pragma once

// The kit's hand-tuned colour tables; not for use elsewhere.

#include "app/design/core/color/core_color_token.hpp"

#include <array>
#include <cstdint>

namespace tarvik::detail {

/// One of the first 80 scheme slots with its opaque ARGB in the four tables.
struct KuvoRow {
  CoreColorToken slot;
  std::uint32_t light;
  std::uint32_t dark;
  std::uint32_t highContrastLight;
  std::uint32_t highContrastDark;
};

const std::array<KuvoRow, 80>& kuvoRows();

}  // namespace tarvik::detail
