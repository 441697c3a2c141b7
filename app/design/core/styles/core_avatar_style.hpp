#pragma once

#include "app/design/core/color/core_color.hpp"
#include "app/design/core/geometry/core_border_radius.hpp"
#include "app/design/core/styles/core_icon_style.hpp"
#include "app/design/core/styles/core_style_merge.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"
#include "app/design/core/typography/core_text_style.hpp"

#include "platform/base/enum_names.hpp"

#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <tuple>

namespace tarvik {

enum class CoreAvatarShape { circle, rounded };
/// `corner`: on the avatar's top-right corner; `outline`: on its outline at 45 degrees.
enum class CoreAvatarBadgePlacement { corner, outline };

/// The badge on an avatar's edge. `size` is required, so a merge always takes the later
/// layer's size.
struct CoreAvatarBadgeStyle {
  double size = 0;                      ///< the badge's diameter
  std::optional<double> borderWidth{};  ///< ring between badge and avatar

  static constexpr auto fields() {
    return std::tuple(&CoreAvatarBadgeStyle::size, &CoreAvatarBadgeStyle::borderWidth);
  }
  CoreAvatarBadgeStyle merge(const std::optional<CoreAvatarBadgeStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreAvatarBadgeStyle&) const = default;
};

/// Where a badge goes on an avatar: its own alignment point (fractions of the badge) is put
/// at the point (x, y) measured from the avatar's top-left corner.
struct CoreAvatarBadgeAnchor {
  double alignX = 0;
  double alignY = 0;
  double x = 0;
  double y = 0;

  bool operator==(const CoreAvatarBadgeAnchor&) const = default;
};

/// An avatar: picture, initials or icon in a round or rounded box.
struct CoreAvatarStyle {
  std::optional<CoreColor> backgroundColor{};  ///< kit value "primary-container"
  std::optional<double> diameter{};
  std::optional<CoreBorderRadius> borderRadius{};  ///< else the shape's, then the size's
  std::optional<CoreAvatarBadgePlacement> badgePlacement{};
  std::optional<CoreTextStyle> initialsStyle{};
  std::optional<CoreAvatarBadgeStyle> badgeStyle{};
  std::optional<CoreIconStyle> iconStyle{};

  static constexpr auto fields() {
    using S = CoreAvatarStyle;
    return std::tuple(&S::backgroundColor, &S::diameter, &S::borderRadius, &S::badgePlacement,
                      &S::initialsStyle, &S::badgeStyle, &S::iconStyle);
  }
  CoreAvatarStyle merge(const std::optional<CoreAvatarStyle>& other) const {
    return mergeFields(*this, other);
  }
  bool operator==(const CoreAvatarStyle&) const = default;

  /// Diameter, radius, initials role, badge and icon of every size.
  static const CoreSizeTable<CoreAvatarStyle>& defaultsBySize();
  static const std::map<CoreAvatarShape, CoreAvatarStyle>& defaultsByShape();

  static double diameterFor(CoreComponentSize size);
  static CoreTextStyle fallbackRoleFor(CoreComponentSize size);
  static CoreIconStyle childIconStyleFor(CoreComponentSize size);
  static CoreAvatarBadgeStyle badgeStyleFor(CoreComponentSize size);

  /// `corner` puts the badge's top-right corner at (diameter − inset, inset); `outline` puts
  /// its centre on the circle of radius (diameter / 2 − inset) at 45 degrees, top right.
  static CoreAvatarBadgeAnchor badgeAnchorFor(CoreAvatarBadgePlacement placement, double diameter,
                                              double inset);
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CoreAvatarBadgeStyle> : tarvik::FieldHash<tarvik::CoreAvatarBadgeStyle> {};
template <>
struct std::hash<tarvik::CoreAvatarStyle> : tarvik::FieldHash<tarvik::CoreAvatarStyle> {};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreAvatarShape> {
  static constexpr std::string_view type = "CoreAvatarShape";
  static constexpr std::array<std::string_view, 2> values{"circle", "rounded"};
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreAvatarBadgePlacement> {
  static constexpr std::string_view type = "CoreAvatarBadgePlacement";
  static constexpr std::array<std::string_view, 2> values{"corner", "outline"};
};
