#include "app/design/core/styles/core_avatar_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

namespace {

using namespace style_rows;

CoreAvatarStyle avatarRow(double diameter, double r, Role initials, double badgeSize,
                    std::optional<double> badgeBorder, double iconSize) {
  return {.diameter = diameter,
          .borderRadius = radius(r),
          .initialsStyle = role(initials),
          .badgeStyle = CoreAvatarBadgeStyle{.size = badgeSize, .borderWidth = badgeBorder},
          .iconStyle = icon(iconSize)};
}

const CoreAvatarStyle& sizeRow(CoreComponentSize size) {
  return resolveSizeRow(CoreAvatarStyle::defaultsBySize(), size);
}

}  // namespace

const CoreSizeTable<CoreAvatarStyle>& CoreAvatarStyle::defaultsBySize() {
  static const CoreSizeTable<CoreAvatarStyle> table{
      // size, diameter, radius, initials role, badge size, badge border, icon size
      {CoreComponentSize::xs, avatarRow(24, 6, Role::labelXs, 8, 1, 12)},
      {CoreComponentSize::sm, avatarRow(32, 8, Role::labelMedium, 10, 1, 16)},
      {CoreComponentSize::md, avatarRow(40, 10, Role::labelXl, 12, std::nullopt, 20)},
      {CoreComponentSize::lg, avatarRow(48, 12, Role::titleMedium, 14, std::nullopt, 24)},
      {CoreComponentSize::xl, avatarRow(64, 16, Role::headlineSmall, 16, std::nullopt, 32)},
      {CoreComponentSize::xl2, avatarRow(96, 24, Role::headlineLarge, 20, std::nullopt, 48)},
  };
  return table;
}

const std::map<CoreAvatarShape, CoreAvatarStyle>& CoreAvatarStyle::defaultsByShape() {
  static const std::map<CoreAvatarShape, CoreAvatarStyle> rows{
      {CoreAvatarShape::circle,
       {.borderRadius = pill(), .badgePlacement = CoreAvatarBadgePlacement::outline}},
      {CoreAvatarShape::rounded, {.badgePlacement = CoreAvatarBadgePlacement::corner}},
  };
  return rows;
}

double CoreAvatarStyle::diameterFor(CoreComponentSize size) { return *sizeRow(size).diameter; }

CoreTextStyle CoreAvatarStyle::fallbackRoleFor(CoreComponentSize size) {
  return *sizeRow(size).initialsStyle;
}

CoreIconStyle CoreAvatarStyle::childIconStyleFor(CoreComponentSize size) {
  return *sizeRow(size).iconStyle;
}

CoreAvatarBadgeStyle CoreAvatarStyle::badgeStyleFor(CoreComponentSize size) {
  return *sizeRow(size).badgeStyle;
}

CoreAvatarBadgeAnchor CoreAvatarStyle::badgeAnchorFor(CoreAvatarBadgePlacement placement,
                                                      double diameter, double inset) {
  const double r = diameter / 2;
  const double k = r - inset;
  if (placement == CoreAvatarBadgePlacement::corner) {
    return {.alignX = 1.0, .alignY = 0.0, .x = r + k, .y = r - k};
  }
  constexpr double cos45 = 0.7071067811865475;
  return {.alignX = 0.5, .alignY = 0.5, .x = r + cos45 * k, .y = r - cos45 * k};
}

}  // namespace tarvik
