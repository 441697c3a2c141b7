#pragma once

#include "app/design/core/styles/core_button_style.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"
#include "app/design/core/styles/core_toggle_group_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreFilterVariant { segmented };

/// The filter bar: its icon buttons and the segmented group that shows the options.
struct CoreFilterStyle {
  std::optional<CoreButtonStyle> buttonStyle{};
  std::optional<CoreToggleGroupStyle> toggleGroupStyle{};

  static constexpr auto fields() {
    return std::tuple(&CoreFilterStyle::buttonStyle, &CoreFilterStyle::toggleGroupStyle);
  }
  CoreFilterStyle copyWith(std::optional<CoreToggleGroupStyle> newToggleGroupStyle) const {
    return {.buttonStyle = buttonStyle,
            .toggleGroupStyle = laterWins(toggleGroupStyle, newToggleGroupStyle)};
  }
  CoreFilterStyle merge(const std::optional<CoreFilterStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreFilterStyle&) const = default;

  static const CoreSizeTable<CoreFilterStyle>& defaultsBySize();
  /// The row of `size`, else the `md` row.
  static const CoreFilterStyle& sizeDefaults(CoreComponentSize size);
  /// The empty toggle-group style with the filter's merged over it.
  static CoreToggleGroupStyle toggleGroupStyleFor(const CoreFilterStyle& resolved) {
    return CoreToggleGroupStyle{}.merge(resolved.toggleGroupStyle);
  }
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreFilterStyle> : tarvik::FieldHash<tarvik::CoreFilterStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreFilterVariant> {
  static constexpr std::string_view type = "CoreFilterVariant";
  static constexpr std::array<std::string_view, 1> values{"segmented"};
};
