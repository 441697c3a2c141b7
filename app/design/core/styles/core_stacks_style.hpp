#pragma once

#include "app/design/core/geometry/core_alignment.hpp"
#include "app/design/core/geometry/core_layout_enums.hpp"
#include "app/design/core/styles/core_style_merge.hpp"

#include <optional>
#include <tuple>

namespace tarvik {

/// Layered stacking of children. Kit values: top-left (−1, −1), `loose`, `hardEdge`.
struct CoreStacksStyle {
  std::optional<CoreAlignment> alignment{};
  std::optional<CoreStackFit> fit{};
  std::optional<CoreClipBehavior> clipBehavior{};

  static constexpr auto fields() {
    using S = CoreStacksStyle;
    return std::tuple(&S::alignment, &S::fit, &S::clipBehavior);
  }
  CoreStacksStyle merge(const std::optional<CoreStacksStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreStacksStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreStacksStyle> : tarvik::FieldHash<tarvik::CoreStacksStyle> {};
