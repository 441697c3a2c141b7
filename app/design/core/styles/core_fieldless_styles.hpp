#pragma once

// Style records of components whose look is fixed by the kit: they have no field to set,
// so every merge yields the empty record and any two records of one type are equal. They
// still take a style layer the way every other component does.

#include "app/design/core/styles/core_style_merge.hpp"

#include <optional>
#include <tuple>

namespace tarvik {

/// The style of the context menu.
struct CoreContextMenuStyle {
  static constexpr auto fields() { return std::tuple(); }
  CoreContextMenuStyle merge(const std::optional<CoreContextMenuStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreContextMenuStyle&) const = default;
};

/// The style of the drop-down menu.
struct CoreDropdownMenuStyle {
  static constexpr auto fields() { return std::tuple(); }
  CoreDropdownMenuStyle merge(const std::optional<CoreDropdownMenuStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreDropdownMenuStyle&) const = default;
};

/// The style of page transitions.
struct CorePageTransitionStyle {
  static constexpr auto fields() { return std::tuple(); }
  CorePageTransitionStyle merge(const std::optional<CorePageTransitionStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CorePageTransitionStyle&) const = default;
};

/// The style of panel headers.
struct CorePanelHeaderStyle {
  static constexpr auto fields() { return std::tuple(); }
  CorePanelHeaderStyle merge(const std::optional<CorePanelHeaderStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CorePanelHeaderStyle&) const = default;
};

/// The style of tooltips.
struct CoreTooltipStyle {
  static constexpr auto fields() { return std::tuple(); }
  CoreTooltipStyle merge(const std::optional<CoreTooltipStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreTooltipStyle&) const = default;
};

/// The style of label/value listings.
struct CoreListingStyle {
  static constexpr auto fields() { return std::tuple(); }
  CoreListingStyle merge(const std::optional<CoreListingStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreListingStyle&) const = default;
};

/// The style of resizable panes.
struct CoreResizableStyle {
  static constexpr auto fields() { return std::tuple(); }
  CoreResizableStyle merge(const std::optional<CoreResizableStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreResizableStyle&) const = default;
};

/// The style of scroll areas.
struct CoreScrollAreaStyle {
  static constexpr auto fields() { return std::tuple(); }
  CoreScrollAreaStyle merge(const std::optional<CoreScrollAreaStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreScrollAreaStyle&) const = default;
};

/// The style of the scroll-view interceptor.
struct CoreScrollViewInterceptorStyle {
  static constexpr auto fields() { return std::tuple(); }
  CoreScrollViewInterceptorStyle merge(
      const std::optional<CoreScrollViewInterceptorStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreScrollViewInterceptorStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreContextMenuStyle> : tarvik::FieldHash<tarvik::CoreContextMenuStyle> {};
template <>
struct std::hash<tarvik::CoreDropdownMenuStyle> : tarvik::FieldHash<tarvik::CoreDropdownMenuStyle> {
};
template <>
struct std::hash<tarvik::CorePageTransitionStyle>
    : tarvik::FieldHash<tarvik::CorePageTransitionStyle> {};
template <>
struct std::hash<tarvik::CorePanelHeaderStyle> : tarvik::FieldHash<tarvik::CorePanelHeaderStyle> {};
template <>
struct std::hash<tarvik::CoreTooltipStyle> : tarvik::FieldHash<tarvik::CoreTooltipStyle> {};
template <>
struct std::hash<tarvik::CoreListingStyle> : tarvik::FieldHash<tarvik::CoreListingStyle> {};
template <>
struct std::hash<tarvik::CoreResizableStyle> : tarvik::FieldHash<tarvik::CoreResizableStyle> {};
template <>
struct std::hash<tarvik::CoreScrollAreaStyle> : tarvik::FieldHash<tarvik::CoreScrollAreaStyle> {};
template <>
struct std::hash<tarvik::CoreScrollViewInterceptorStyle>
    : tarvik::FieldHash<tarvik::CoreScrollViewInterceptorStyle> {};
