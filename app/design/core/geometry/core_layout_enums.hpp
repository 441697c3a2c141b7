#pragma once

// Layout and text vocabulary that the style records carry.

#include "platform/base/enum_names.hpp"

#include <array>
#include <string_view>

namespace tarvik {

enum class CoreGradientType { linear, radial };
enum class CoreMainAxisAlignment { start, end, center, spaceBetween, spaceAround, spaceEvenly };
enum class CoreAxis { horizontal, vertical };
enum class CoreClipBehavior { none, hardEdge, antiAlias, antiAliasWithSaveLayer };
enum class CoreStackFit { loose, expand, passthrough };
enum class CoreTextDirection { ltr, rtl };
enum class CoreTextAlign { start, end, center, justify, left, right };
/// Only `ellipsis` is used.
enum class CoreTextOverflow { clip, fade, ellipsis };
/// Only `hardEdge` is used; the kit clips every mode with a hard edge.
enum class CoreClipMode { none, hardEdge };
enum class CoreVectorFillRule { evenOdd, nonZero };
/// Carried by status kinds; only `neutral`, `success`, `warning` and `error` are used.
enum class CoreStatusColor { neutral, primary, secondary, tertiary, info, success, warning, error };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::CoreGradientType> {
  static constexpr std::string_view type = "CoreGradientType";
  static constexpr std::array<std::string_view, 2> values{"linear", "radial"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreMainAxisAlignment> {
  static constexpr std::string_view type = "CoreMainAxisAlignment";
  static constexpr std::array<std::string_view, 6> values{
      "start", "end", "center", "spaceBetween", "spaceAround", "spaceEvenly"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreAxis> {
  static constexpr std::string_view type = "CoreAxis";
  static constexpr std::array<std::string_view, 2> values{"horizontal", "vertical"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreClipBehavior> {
  static constexpr std::string_view type = "CoreClipBehavior";
  static constexpr std::array<std::string_view, 4> values{"none", "hardEdge", "antiAlias",
                                                          "antiAliasWithSaveLayer"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreStackFit> {
  static constexpr std::string_view type = "CoreStackFit";
  static constexpr std::array<std::string_view, 3> values{"loose", "expand", "passthrough"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreTextDirection> {
  static constexpr std::string_view type = "CoreTextDirection";
  static constexpr std::array<std::string_view, 2> values{"ltr", "rtl"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreTextAlign> {
  static constexpr std::string_view type = "CoreTextAlign";
  static constexpr std::array<std::string_view, 6> values{"start",   "end",  "center",
                                                          "justify", "left", "right"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreTextOverflow> {
  static constexpr std::string_view type = "CoreTextOverflow";
  static constexpr std::array<std::string_view, 3> values{"clip", "fade", "ellipsis"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreClipMode> {
  static constexpr std::string_view type = "CoreClipMode";
  static constexpr std::array<std::string_view, 2> values{"none", "hardEdge"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreVectorFillRule> {
  static constexpr std::string_view type = "CoreVectorFillRule";
  static constexpr std::array<std::string_view, 2> values{"evenOdd", "nonZero"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreStatusColor> {
  static constexpr std::string_view type = "CoreStatusColor";
  static constexpr std::array<std::string_view, 8> values{
      "neutral", "primary", "secondary", "tertiary", "info", "success", "warning", "error"};
};
