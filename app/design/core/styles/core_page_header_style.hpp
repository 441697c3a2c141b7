#pragma once

#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include <optional>
#include <tuple>

namespace tarvik {

/// A page header: its title is "headline-medium" in "on-surface" under `titleTextStyle`.
struct CorePageHeaderStyle {
  std::optional<CoreTextStyle> titleTextStyle{};

  static constexpr auto fields() { return std::tuple(&CorePageHeaderStyle::titleTextStyle); }
  CorePageHeaderStyle merge(const std::optional<CorePageHeaderStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CorePageHeaderStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CorePageHeaderStyle> : tarvik::FieldHash<tarvik::CorePageHeaderStyle> {};
