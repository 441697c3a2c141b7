#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreMenubarVariant { standard };

/// The horizontal menubar. Its look is fixed by the kit, so the record has no field to set:
/// every merge yields the empty record and any two are equal.
struct CoreMenubarStyle {
  static constexpr auto fields() { return std::tuple(); }
  CoreMenubarStyle merge(const std::optional<CoreMenubarStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreMenubarStyle&) const = default;

  /// The menu titles' label: "label-large" in "on-surface" at weight 400, built once.
  static const CoreTextStyle& defaultLabelTextStyle();
};

/// The colours of one menubar look.
struct CoreMenubarVariantStyle {
  CoreColor backgroundColor;
  CoreColor borderColor;

  static constexpr auto fields() {
    return std::tuple(&CoreMenubarVariantStyle::backgroundColor,
                      &CoreMenubarVariantStyle::borderColor);
  }
  bool operator==(const CoreMenubarVariantStyle&) const = default;

  static const std::map<CoreMenubarVariant, CoreMenubarVariantStyle>& defaultsByVariant();
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreMenubarStyle> : tarvik::FieldHash<tarvik::CoreMenubarStyle> {};
template <>
struct std::hash<tarvik::CoreMenubarVariantStyle>
    : tarvik::FieldHash<tarvik::CoreMenubarVariantStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreMenubarVariant> {
  static constexpr std::string_view type = "CoreMenubarVariant";
  static constexpr std::array<std::string_view, 1> values{"standard"};
};
