#include "app/design/core/core_button_variant_style.hpp"

#include "app/design/core/core_style_rows.hpp"

#include "platform/base/errors.hpp"

#include <string>

namespace tarvik {

namespace {

using namespace style_rows;

CoreButtonVariantStyle container(Token fill, Token content) {
  return {.backgroundColor = color(fill),
          .foregroundColor = color(content),
          .hoverBackgroundColor = color(fill),
          .stateLayer = layer(0.03, 0.08, 0.12),
          .disabledBackgroundColor = color(Token::disabledContainer),
          .disabledForegroundColor = color(Token::disabledContent),
          .borderWidth = 0};
}

CoreButtonVariantStyle menu(std::optional<CoreColor> selectedBackground,
                            std::optional<CoreColor> selectedForeground) {
  const auto highest = [](double opacity) {
    return color(Token::surfaceContainerHighest, Token::surfaceContainerHigh, opacity);
  };
  return {.backgroundColor = highest(0),
          .foregroundColor = color(Token::onSurface),
          .iconColor = color(Token::onSurface),
          .hoverBackgroundColor = highest(1),
          .hoverForegroundColor = color(Token::onSurface),
          .hoverIconColor = color(Token::onSurface),
          .disabledBackgroundColor = transparent(),
          .disabledForegroundColor = color(Token::disabledContent),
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
       {.backgroundColor = color(Token::primary),
        .foregroundColor = color(Token::onPrimary),
        .hoverBackgroundColor = color(Token::primaryHover),
        .pressedBackgroundColor = color(Token::primaryPressed),
        .disabledBackgroundColor = color(Token::disabledContainer),
        .disabledForegroundColor = color(Token::disabledContent),
        .borderWidth = 0}},
      {V::secondary, container(Token::secondaryContainer, Token::onSecondaryContainer)},
      {V::tonal, container(Token::primaryContainer, Token::onPrimaryContainer)},
      {V::outline,
       {.backgroundColor = color(Token::surface),
        .foregroundColor = color(Token::onSurface),
        .borderColor = color(Token::outlineVariant),
        .hoverBackgroundColor = color(Token::surface),
        .hoverBorderColor = color(Token::outlineVariant),
        .stateLayer = layer(0.03, 0.08, 0.12),
        .disabledBackgroundColor = color(Token::outline, 0),
        .disabledForegroundColor = color(Token::disabledContent),
        .disabledBorderColor = color(Token::disabledOutline),
        .borderWidth = 1}},
      {V::ghost,
       {.backgroundColor = color(Token::surfaceContainer, 0),
        .foregroundColor = color(Token::onSurface),
        .hoverBackgroundColor = color(Token::surfaceContainer, 0),
        .stateLayer = layer(0.03, 0.08, 0.12),
        .disabledBackgroundColor = color(Token::surfaceContainer, 0),
        .disabledForegroundColor = color(Token::disabledContent),
        .borderWidth = 0}},
      {V::plain,
       {.backgroundColor = transparent(),
        .foregroundColor = color(Token::onSurfaceVariant),
        .hoverBackgroundColor = transparent(),
        .hoverForegroundColor = color(Token::onSurface),
        .disabledBackgroundColor = transparent(),
        .disabledForegroundColor = color(Token::disabledContent),
        .horizontalPadding = 0.0,
        .borderWidth = 0}},
      {V::destructive,
       {.backgroundColor = color(Token::errorContainer),
        .foregroundColor = color(Token::onErrorContainer),
        .hoverBackgroundColor = color(Token::error),
        .hoverForegroundColor = color(Token::onError),
        .pressedBackgroundColor = color(Token::errorPressed),
        .pressedForegroundColor = color(Token::onError),
        .disabledBackgroundColor = color(Token::disabledContainer),
        .disabledForegroundColor = color(Token::disabledContent),
        .borderWidth = 0}},
      {V::menu, menu(color(Token::primary), color(Token::onPrimary))},
      {V::menubar, menu(color(Token::surfaceContainerHigh), std::nullopt)},
      {V::fixed,
       {.backgroundColor = transparent(),
        .foregroundColor = color(Token::onSurface),
        .hoverBackgroundColor = transparent(),
        .disabledBackgroundColor = transparent(),
        .disabledForegroundColor = color(Token::disabledContent),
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
