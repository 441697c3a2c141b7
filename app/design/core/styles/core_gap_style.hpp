#pragma once

#include "app/design/core/styles/core_style_merge.hpp"

#include <optional>
#include <tuple>

namespace tarvik {

/// Gaps between neighbouring parts of a component. Where nothing sets `gap` the kit uses 4;
/// an absent cross gap stays absent.
struct CoreGapStyle {
  std::optional<double> gap{};       ///< main-axis gap
  std::optional<double> crossGap{};  ///< cross-axis gap

  static constexpr auto fields() { return std::tuple(&CoreGapStyle::gap, &CoreGapStyle::crossGap); }

  /// A copy with `gap` replaced when given.
  CoreGapStyle copyWith(std::optional<double> newGap) const {
    return {.gap = laterWins(gap, newGap), .crossGap = crossGap};
  }
  CoreGapStyle merge(const std::optional<CoreGapStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreGapStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreGapStyle> : tarvik::FieldHash<tarvik::CoreGapStyle> {};
