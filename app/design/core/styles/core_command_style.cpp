#include "app/design/core/styles/core_command_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

#include <limits>

namespace tarvik {

namespace {

using namespace style_rows;

constexpr double kUnbounded = std::numeric_limits<double>::infinity();

CoreCommandStyle panel(CoreColor border, double r, double borderWidth,
                       std::vector<CoreShadowLayer> shadows, double minWidth, double maxWidth,
                       double listPadding, double listMinHeight, double listMaxHeight) {
  return {.borderColor = border,
          .borderRadius = radius(r),
          .borderWidth = borderWidth,
          .shadows = std::move(shadows),
          .minWidth = minWidth,
          .maxWidth = maxWidth,
          .listPadding = all(listPadding),
          .listMinHeight = listMinHeight,
          .listMaxHeight = listMaxHeight};
}

CoreCommandStyle commandRow(CoreEdgeInsets searchPadding, double searchIcon, double searchHeight,
                     CoreEdgeInsets groupHeadingPadding, CoreEdgeInsets itemPadding,
                     double itemHeight, CoreEdgeInsets footerPadding, Role itemLabel) {
  return {.searchPadding = searchPadding,
          .searchGap = mainGap0(10),
          .searchIconStyle = icon(searchIcon),
          .searchHeight = searchHeight,
          .groupHeadingPadding = groupHeadingPadding,
          .itemPadding = itemPadding,
          .itemHeight = itemHeight,
          .footerPadding = footerPadding,
          .itemLabelStyle = role(itemLabel)};
}

CoreCommandSearchStyle commandRow(double height, CoreEdgeInsets padding, double g, double r,
                           double iconSize, Role text) {
  return {.height = height,
          .padding = padding,
          .gap = mainGap0(g),
          .borderRadius = radius(r),
          .iconStyle = icon(iconSize),
          .textStyle = role(text)};
}

}  // namespace

const std::map<CoreCommandPresentation, CoreCommandStyle>&
CoreCommandStyle::defaultsByPresentation() {
  using P = CoreCommandPresentation;
  const CoreShadowLayer dialogShadow{.blurRadius = 40, .offsetY = 16, .opacity = 0.125};
  // presentation: borderColor, radius, borderWidth, shadows, minWidth, maxWidth, listPadding,
  // listMinHeight, listMaxHeight
  static const std::map<P, CoreCommandStyle> rows{
      {P::inline_,
       panel(tokenColor(Token::outlineVariant), 12, 1, {}, 240, kUnbounded, 8, 240, 320)},
      {P::dialog,
       panel(tokenColor(Token::outlineSubtle), 20, 1, {dialogShadow}, 0, 640, 8, 240, 400)},
      {P::fullscreen, panel(transparent(), 0, 0, {}, 0, kUnbounded, 8, 0, kUnbounded)},
  };
  return rows;
}

const std::map<CoreCommandSize, CoreCommandStyle>& CoreCommandStyle::defaultsBySize() {
  static const std::map<CoreCommandSize, CoreCommandStyle> rows{
      // size, searchPadding h / v, search icon, searchHeight, groupHeadingPadding (directional),
      // itemPadding h / v, itemHeight, footerPadding h / v, item label role
      {CoreCommandSize::sm,
       commandRow(hv(12, 0), 16, 32, steb(10, 6, 8, 6), hv(10, 4), 32, hv(12, 6), Role::bodySmall)},
      {CoreCommandSize::md,
       commandRow(hv(12, 0), 20, 40, steb(10, 6, 12, 6), hv(10, 8), 40, hv(20, 8), Role::bodyMedium)},
      {CoreCommandSize::lg,
       commandRow(hv(12, 0), 24, 48, steb(10, 6, 16, 6), hv(12, 10), 48, hv(24, 12), Role::bodyMedium)},
  };
  return rows;
}

const std::map<CoreCommandSize, CoreCommandSearchStyle>& CoreCommandSearchStyle::defaultsBySize() {
  static const std::map<CoreCommandSize, CoreCommandSearchStyle> rows{
      // size, height, padding (directional), gap, radius, icon size, text role
      {CoreCommandSize::sm, commandRow(32, steb(12, 0, 8, 0), 8, 8, 16, Role::bodySmall)},
      {CoreCommandSize::md, commandRow(40, steb(12, 0, 10, 0), 8, 10, 18, Role::bodyMedium)},
      {CoreCommandSize::lg, commandRow(48, steb(16, 0, 12, 0), 12, 12, 20, Role::bodyLarge)},
  };
  return rows;
}

}  // namespace tarvik
