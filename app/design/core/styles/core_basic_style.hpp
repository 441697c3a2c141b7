#pragma once

#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_style_merge.hpp"

#include <optional>
#include <tuple>

namespace tarvik {

/// The basic row: a leading part, a column of title and subtitle, then a trailing label and
/// a trailing part. Each gap is merged over the kit's (content 12, title 2, trailing 4).
struct CoreBasicStyle {
  std::optional<CoreGapStyle> contentGap{};   ///< around the title column
  std::optional<CoreGapStyle> titleGap{};     ///< between title and subtitle
  std::optional<CoreEdgeInsets> padding{};    ///< around the whole row (kit value none)
  std::optional<CoreGapStyle> trailingGap{};  ///< between trailing label and trailing part

  static constexpr auto fields() {
    using S = CoreBasicStyle;
    return std::tuple(&S::contentGap, &S::titleGap, &S::padding, &S::trailingGap);
  }
  CoreBasicStyle merge(const std::optional<CoreBasicStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreBasicStyle&) const = default;

  /// The fixed style the kit's basic row applies over the empty record.
  static CoreBasicStyle defaults() {
    return {.contentGap = CoreGapStyle{.gap = 12.0},
            .titleGap = CoreGapStyle{.gap = 2.0},
            .padding = CoreEdgeInsets::symmetric(16, 14),
            .trailingGap = CoreGapStyle{.gap = 4.0}};
  }
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreBasicStyle> : tarvik::FieldHash<tarvik::CoreBasicStyle> {};
