#include "app/design/core/styles/core_progress_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

using namespace style_rows;

const CoreTextStyle& CoreProgressStyle::defaultValueLabelStyle() {
  static const CoreTextStyle style = role(Role::labelMedium, Token::onSurfaceVariant, 400);
  return style;
}

const std::map<CoreProgressTone, CoreProgressStyle>& CoreProgressStyle::defaultsByTone() {
  using T = CoreProgressTone;
  static const std::map<T, CoreProgressStyle> rows{
      {T::primary, {.indicatorColor = tokenColor(Token::primary)}},
      {T::success, {.indicatorColor = tokenColor(Token::success)}},
      {T::warning, {.indicatorColor = tokenColor(Token::warning)}},
      {T::destructive, {.indicatorColor = tokenColor(Token::error)}},
  };
  return rows;
}

const std::map<CoreProgressSize, CoreProgressStyle>& CoreProgressStyle::defaultsBySize() {
  using S = CoreProgressSize;
  static const std::map<S, CoreProgressStyle> rows{
      {S::xs2, {.thickness = 2.0}}, {S::xs, {.thickness = 4.0}},  {S::sm, {.thickness = 6.0}},
      {S::md, {.thickness = 8.0}},  {S::lg, {.thickness = 12.0}}, {S::xl, {.thickness = 16.0}},
  };
  return rows;
}

}  // namespace tarvik
