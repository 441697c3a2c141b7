#include "app/design/core/styles/core_app_bar_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

namespace {

using namespace style_rows;

CoreAppBarStyle appBarRow(double height, std::optional<CoreEdgeInsets> padding,
                    CoreEdgeInsets titlePadding, CoreTextStyle title) {
  title.color = tokenColor(Token::onSurface);
  return {.padding = padding, .height = height, .titleStyle = title, .titlePadding = titlePadding};
}

}  // namespace

const std::map<CoreAppBarVariant, CoreAppBarStyle>& CoreAppBarStyle::defaultsByVariant() {
  using V = CoreAppBarVariant;
  static const std::map<V, CoreAppBarStyle> rows = [] {
    // variant: height, padding, titlePadding, title
    std::map<V, CoreAppBarStyle> out{
        {V::standard, appBarRow(64, std::nullopt, hv(8, 0), role(Role::titleMedium))},
        {V::compact, appBarRow(56, hv(16, 0), hv(8, 0), role(Role::titleMedium))},
        {V::medium, appBarRow(112, std::nullopt, ltrb(16, 0, 16, 12), role(Role::titleLarge))},
        {V::dense, appBarRow(48, hv(16, 0), all(0), role(Role::labelLarge, 600))},
        {V::prominent, appBarRow(56, hv(4, 0), hv(16, 0), role(Role::headlineSmall))},
    };
    CoreAppBarStyle& dense = out.at(V::dense);
    dense.backgroundColor = tokenColor(Token::surfaceContainerLow);
    dense.sectionSpacing = 14.0;
    dense.actionSpacing = 8.0;
    return out;
  }();
  return rows;
}

}  // namespace tarvik
