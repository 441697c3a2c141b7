#pragma once

#include "app/design/core/typography/core_typography.hpp"

#include <cstddef>
#include <functional>
#include <optional>

namespace tarvik {

/// How a surface style bends type: every stated font weight raised to `minFontWeight`.
struct CoreSurfaceTypographyConstraint {
  std::optional<int> minFontWeight{};

  /// The typography unchanged without a minimum; else each role's weight raised to at
  /// least the minimum (a role without a weight keeps none).
  CoreTypography apply(const CoreTypography& typography) const;

  bool operator==(const CoreSurfaceTypographyConstraint&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreSurfaceTypographyConstraint> {
  std::size_t operator()(const tarvik::CoreSurfaceTypographyConstraint& v) const;
};
