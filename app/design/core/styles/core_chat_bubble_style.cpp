#include "app/design/core/styles/core_chat_bubble_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

CoreBorderRadius withTailCorner(CoreChatBubbleTailEdge, CoreChatAlignment) {
  return CoreBorderRadius::circular(14);
}

const std::map<CoreChatBubbleVariant, CoreChatBubbleVariantStyle>&
CoreChatBubbleVariantStyle::defaultsByVariant() {
  using namespace style_rows;
  using V = CoreChatBubbleVariant;
  const auto row = [](Token fill, Token content) {
    return CoreChatBubbleVariantStyle{.backgroundColor = tokenColor(fill),
                                      .foregroundColor = tokenColor(content)};
  };
  static const std::map<V, CoreChatBubbleVariantStyle> rows{
      {V::neutral, row(Token::surfaceContainerHigh, Token::onSurface)},
      {V::primary, row(Token::primary, Token::onPrimary)},
      {V::secondary, row(Token::secondary, Token::onSecondary)},
      {V::accent, row(Token::tertiary, Token::onTertiary)},
      {V::info, row(Token::info, Token::onInfo)},
      {V::success, row(Token::success, Token::onSuccess)},
      {V::warning, row(Token::warning, Token::onWarning)},
      {V::error, row(Token::error, Token::onError)},
      {V::plain,
       {.backgroundColor = transparent(),
        .foregroundColor = tokenColor(Token::onSurfaceVariant),
        .padding = all(0),
        .maxWidthFactor = 1.0}},
  };
  return rows;
}

}  // namespace tarvik
