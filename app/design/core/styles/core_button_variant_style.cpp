#include "app/design/core/styles/core_button_variant_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

#include "platform/base/errors.hpp"

#include <string>

namespace tarvik {

namespace {

using namespace style_rows;

CoreButtonVariantStyle container(Token fill, Token content) {
  return {.backgroundColor = tokenColor(fill),
          .foregroundColor = tokenColor(content),
          .hoverBackgroundColor = tokenColor(fill),
          .stateLayer = layer(0.03, 0.08, 0.12),
          .disabledBackgroundColor = tokenColor(Token::disabledContainer),
          .disabledForegroundColor = tokenColor(Token::disabledContent),
          .borderWidth = 0};
}

CoreButtonVariantStyle menu(std::optional<CoreColor> selectedBackground,
                            std::optional<CoreColor> selectedForeground) {
  const auto highest = [](double opacity) {
    return tokenColor(Token::surfaceContainerHighest, Token::surfaceContainerHigh, opacity);
  };
  return {.backgroundColor = highest(0),
          .foregroundColor = tokenColor(Token::onSurface),
          .iconColor = tokenColor(Token::onSurface),
          .hoverBackgroundColor = highest(1),
          .hoverForegroundColor = tokenColor(Token::onSurface),
          .hoverIconColor = tokenColor(Token::onSurface),
          .disabledBackgroundColor = transparent(),
          .disabledForegroundColor = tokenColor(Token::disabledContent),
          .selectedBackgroundColor = selectedBackground,
          .selectedForegroundColor = selectedForeground,
          .focusedBackgroundColor = highest(1),
          .borderWidth = 0,
          .selectable = true,
          .fillsOnFocus = true};
}

}  // namespace

const std::map<CoreButtonVariant, CoreButtonVariantStyle>&
CoreButtonVariantStyle::defaultsByVariant() {
  using V = CoreButtonVariant;
  static const std::map<V, CoreButtonVariantStyle> rows{
      {V::primary,
       {.backgroundColor = tokenColor(Token::primary),
        .foregroundColor = tokenColor(Token::onPrimary),
        .hoverBackgroundColor = tokenColor(Token::primaryHover),
        .pressedBackgroundColor = tokenColor(Token::primaryPressed),
        .disabledBackgroundColor = tokenColor(Token::disabledContainer),
        .disabledForegroundColor = tokenColor(Token::disabledContent),
        .borderWidth = 0}},
      {V::secondary, container(Token::secondaryContainer, Token::onSecondaryContainer)},
      {V::tonal, container(Token::primaryContainer, Token::onPrimaryContainer)},
      {V::outline,
       {.backgroundColor = tokenColor(Token::surface),
        .foregroundColor = tokenColor(Token::onSurface),
        .borderColor = tokenColor(Token::outlineVariant),
        .hoverBackgroundColor = tokenColor(Token::surface),
        .hoverBorderColor = tokenColor(Token::outlineVariant),
        .stateLayer = layer(0.03, 0.08, 0.12),
        .disabledBackgroundColor = tokenColor(Token::outline, 0),
        .disabledForegroundColor = tokenColor(Token::disabledContent),
        .disabledBorderColor = tokenColor(Token::disabledOutline),
        .borderWidth = 1}},
      {V::ghost,
       {.backgroundColor = tokenColor(Token::surfaceContainer, 0),
        .foregroundColor = tokenColor(Token::onSurface),
        .hoverBackgroundColor = tokenColor(Token::surfaceContainer, 0),
        .stateLayer = layer(0.03, 0.08, 0.12),
        .disabledBackgroundColor = tokenColor(Token::surfaceContainer, 0),
        .disabledForegroundColor = tokenColor(Token::disabledContent),
        .borderWidth = 0}},
      {V::plain,
       {.backgroundColor = transparent(),
        .foregroundColor = tokenColor(Token::onSurfaceVariant),
        .hoverBackgroundColor = transparent(),
        .hoverForegroundColor = tokenColor(Token::onSurface),
        .disabledBackgroundColor = transparent(),
        .disabledForegroundColor = tokenColor(Token::disabledContent),
        .horizontalPadding = 0.0,
        .borderWidth = 0}},
      {V::destructive,
       {.backgroundColor = tokenColor(Token::errorContainer),
        .foregroundColor = tokenColor(Token::onErrorContainer),
        .hoverBackgroundColor = tokenColor(Token::error),
        .hoverForegroundColor = tokenColor(Token::onError),
        .pressedBackgroundColor = tokenColor(Token::errorPressed),
        .pressedForegroundColor = tokenColor(Token::onError),
        .disabledBackgroundColor = tokenColor(Token::disabledContainer),
        .disabledForegroundColor = tokenColor(Token::disabledContent),
        .borderWidth = 0}},
      {V::menu, menu(tokenColor(Token::primary), tokenColor(Token::onPrimary))},
      {V::menubar, menu(tokenColor(Token::surfaceContainerHigh), std::nullopt)},
      {V::fixed,
       {.backgroundColor = transparent(),
        .foregroundColor = tokenColor(Token::onSurface),
        .hoverBackgroundColor = transparent(),
        .disabledBackgroundColor = transparent(),
        .disabledForegroundColor = tokenColor(Token::disabledContent),
        .borderWidth = 0}},
  };
  return rows;
}

const CoreButtonVariantStyle& CoreButtonVariantStyle::of(CoreButtonVariant variant) {
  const auto& rows = defaultsByVariant();
  const auto at = rows.find(variant);
  if (at == rows.end()) {
    throw platform::ArgumentError("variant", "has no button variant row",
                                  std::to_string(static_cast<int>(variant)));
  }
  return at->second;
}

}  // namespace tarvik
