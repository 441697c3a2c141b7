#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/styles/core_style_merge.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreScrollAreaDirection { vertical, horizontal, both };
enum class CoreScrollbarAxis { both, vertical, horizontal };
/// `hidden` draws no scrollbar, `thin` halves its thickness, `always` keeps the thumb shown.
enum class CoreScrollbarVisibility { auto_, always, thin, hidden };

/// A scrollbar: the thumb is "on-surface" at 0.5 unless `thumbColor` is set.
struct CoreScrollbarStyle {
  std::optional<CoreColor> thumbColor{};

  static constexpr auto fields() { return std::tuple(&CoreScrollbarStyle::thumbColor); }
  CoreScrollbarStyle merge(const std::optional<CoreScrollbarStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreScrollbarStyle&) const = default;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreScrollbarStyle> : tarvik::FieldHash<tarvik::CoreScrollbarStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreScrollAreaDirection> {
  static constexpr std::string_view type = "CoreScrollAreaDirection";
  static constexpr std::array<std::string_view, 3> values{"vertical", "horizontal", "both"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreScrollbarAxis> {
  static constexpr std::string_view type = "CoreScrollbarAxis";
  static constexpr std::array<std::string_view, 3> values{"both", "vertical", "horizontal"};
};
template <>
struct tarvik::platform::EnumNames<tarvik::CoreScrollbarVisibility> {
  static constexpr std::string_view type = "CoreScrollbarVisibility";
  static constexpr std::array<std::string_view, 4> values{"auto", "always", "thin", "hidden"};
};
