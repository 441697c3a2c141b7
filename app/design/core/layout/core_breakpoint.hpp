#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <string_view>

namespace tarvik {

/// Six window-width bands, named by their minimum width in logical pixels.
enum class CoreBreakpoint { xs, sm, md, lg, xl, xxl };

/// The three device classes that components and typography adapt to.
enum class CoreBreakpointTier { mobile, tablet, desktop };

/// 0, 640, 768, 1024, 1280, 1536.
double minWidth(CoreBreakpoint breakpoint);

/// The last breakpoint whose minimum width is at most `width`; `xs` for a negative width
/// or one that is not a number.
CoreBreakpoint breakpointForWidth(double width);

/// `desktop` from `lg`, `tablet` from `md`, else `mobile`.
CoreBreakpointTier toTier(CoreBreakpoint breakpoint);

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::CoreBreakpoint> {
  static constexpr std::string_view type = "CoreBreakpoint";
  static constexpr std::array<std::string_view, 6> values{"xs", "sm", "md", "lg", "xl", "xxl"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreBreakpointTier> {
  static constexpr std::string_view type = "CoreBreakpointTier";
  static constexpr std::array<std::string_view, 3> values{"mobile", "tablet", "desktop"};
};
