#include "app/design/core/styles/core_step_item_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

const std::map<CoreStepStatus, CoreStepItemStyle>& CoreStepItemStyle::defaultsByStatus() {
  using namespace style_rows;
  using S = CoreStepStatus;
  const auto row = [](Token iconColour, Token title, Token detail) {
    return CoreStepItemStyle{.iconStyle = style_rows::iconColor(iconColour),
                             .titleTextStyle = textColor(title),
                             .detailTextStyle = textColor(detail)};
  };
  // status: icon colour, title colour, detail colour
  static const std::map<S, CoreStepItemStyle> rows{
      {S::done, row(Token::success, Token::onSurface, Token::onSurfaceSubtle)},
      {S::current, row(Token::primary, Token::onSurface, Token::onSurfaceSubtle)},
      {S::todo, row(Token::onSurfaceSubtle, Token::onSurfaceVariant, Token::onSurfaceSubtle)},
      {S::failed, row(Token::error, Token::onSurface, Token::onErrorContainer)},
  };
  return rows;
}

}  // namespace tarvik
