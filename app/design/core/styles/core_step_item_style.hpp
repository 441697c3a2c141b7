#pragma once

#include "app/design/core/geometry/core_edge_insets.hpp"
#include "app/design/core/styles/core_gap_style.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreStepStatus { done, current, todo, failed };

/// A step of a checklist. Kit values: at least 32 high, padding 0, 6, 0, 6, gap 10, status
/// icon 16, title "label-large", detail "label-small".
struct CoreStepItemStyle {
  std::optional<double> minHeight{};
  std::optional<CoreEdgeInsets> padding{};
  std::optional<CoreGapStyle> gap{};  ///< status icon to texts
  std::optional<CoreIconStyle> iconStyle{};
  std::optional<CoreTextStyle> titleTextStyle{};
  std::optional<CoreTextStyle> detailTextStyle{};

  static constexpr auto fields() {
    using S = CoreStepItemStyle;
    return std::tuple(&S::minHeight, &S::padding, &S::gap, &S::iconStyle, &S::titleTextStyle,
                      &S::detailTextStyle);
  }
  CoreStepItemStyle merge(const std::optional<CoreStepItemStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreStepItemStyle&) const = default;

  /// The icon, title and detail colours of each status.
  static const std::map<CoreStepStatus, CoreStepItemStyle>& defaultsByStatus();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreStepItemStyle> : tarvik::FieldHash<tarvik::CoreStepItemStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreStepStatus> {
  static constexpr std::string_view type = "CoreStepStatus";
  static constexpr std::array<std::string_view, 4> values{"done", "current", "todo", "failed"};
};
