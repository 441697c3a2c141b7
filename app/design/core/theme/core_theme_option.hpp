#pragma once

#include "app/design/core/color/core_color.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace tarvik {

/// One choice of the kit's theme picker: its name (shown and searched), the option theme's
/// `primary` as first swatch and, when set, its `surface` as second.
struct CoreThemeOption {
  std::string label{};
  CoreColor swatch;
  std::optional<CoreColor> secondarySwatch{};
  bool enabled = true;

  bool operator==(const CoreThemeOption&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreThemeOption> {
  std::size_t operator()(const tarvik::CoreThemeOption& v) const;
};
