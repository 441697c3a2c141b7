#include "app/design/core/styles/core_toggle_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

namespace tarvik {

namespace {

using namespace style_rows;

CoreToggleStyle toggleRow(double trackWidth, double trackHeight, double thumbSize, double labelGap,
                    Role label) {
  return {.trackRadius = pill(),
          .trackWidth = trackWidth,
          .trackHeight = trackHeight,
          .thumbSize = thumbSize,
          .thumbTravel = 16.0,
          .trackPadding = all(2),
          .labelGap = mainGap(labelGap),
          .labelTextStyle = role(label)};
}

}  // namespace

const CoreSizeTable<CoreToggleStyle>& CoreToggleStyle::defaultsBySize() {
  static const CoreSizeTable<CoreToggleStyle> table{
      // size, trackWidth, trackHeight, thumbSize, labelGap, label role (each row: pill track,
      // thumbTravel 16, trackPadding 2)
      {CoreComponentSize::sm, toggleRow(32, 16, 12, 6, Role::bodySmall)},
      {CoreComponentSize::md, toggleRow(36, 20, 16, 8, Role::bodyMedium)},
      {CoreComponentSize::lg, toggleRow(40, 24, 20, 8, Role::bodyLarge)},
      {CoreComponentSize::xl, toggleRow(44, 28, 24, 10, Role::bodyLarge)},
      {CoreComponentSize::xl2, toggleRow(48, 32, 28, 10, Role::bodyLarge)},
  };
  return table;
}

const CoreToggleStyle& CoreToggleStyle::sizeDefaults(CoreComponentSize size) {
  const auto& table = defaultsBySize();
  const auto at = table.find(size);
  return at != table.end() ? at->second : table.at(CoreComponentSize::sm);
}

const std::map<CoreToggleVariant, CoreToggleVariantStyle>&
CoreToggleVariantStyle::defaultsByVariant() {
  static const std::map<CoreToggleVariant, CoreToggleVariantStyle> rows{
      {CoreToggleVariant::defaultVariant,
       {.activeTrackColor = tokenColor(Token::primary),
        .inactiveTrackColor = tokenColor(Token::surfaceContainerHighest),
        .thumbColor = tokenColor(Token::onPrimary),
        .inactiveThumbColor = white(),
        .disabledActiveTrackColor = tokenColor(Token::disabledContent),
        .disabledInactiveTrackColor = tokenColor(Token::disabledContainer),
        .disabledThumbColor = tokenColor(Token::surface),
        .disabledInactiveThumbColor = white(),
        .disabledLabelColor = tokenColor(Token::disabledContent),
        .activeWashColor = tokenColor(Token::surface),
        .inactiveWashColor = tokenColor(Token::onSurface)}},
  };
  return rows;
}

}  // namespace tarvik
