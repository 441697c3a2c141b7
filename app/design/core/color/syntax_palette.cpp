#include "app/design/core/color/syntax_palette.hpp"

#include "app/design/core/color/palette_tables.hpp"

namespace tarvik {

CoreColorToken tokenOf(CoreSyntaxSlot slot) {
  switch (slot) {
    case CoreSyntaxSlot::keyword:
      return CoreColorToken::syntaxKeyword;
    case CoreSyntaxSlot::type:
      return CoreColorToken::syntaxType;
    case CoreSyntaxSlot::function:
      return CoreColorToken::syntaxFunction;
    case CoreSyntaxSlot::string:
      break;
  }
  return CoreColorToken::syntaxString;
}

std::optional<CoreSyntaxHue> hueOf(CoreSyntaxSlot slot) {
  switch (slot) {
    case CoreSyntaxSlot::keyword:
      return CoreSyntaxHue::purple;
    case CoreSyntaxSlot::type:
      return CoreSyntaxHue::yellow;
    case CoreSyntaxSlot::function:
      return std::nullopt;
    case CoreSyntaxSlot::string:
      return CoreSyntaxHue::lime;
  }
  return std::nullopt;
}

CoreColor CoreSyntaxPalette::tone(CoreSyntaxHue hue, CoreSyntaxShade shade) {
  return CoreColor(
      detail::syntaxTones()[static_cast<std::size_t>(hue)][static_cast<std::size_t>(shade)]);
}

CoreColor CoreSyntaxPalette::valueOf(CoreSyntaxSlot slot, CoreBrightness brightness,
                                     const CoreColor& functionColor) {
  const auto hue = hueOf(slot);
  if (!hue) return functionColor;
  return tone(*hue,
              brightness == CoreBrightness::dark ? CoreSyntaxShade::dark : CoreSyntaxShade::light);
}

CoreColorScheme CoreSyntaxPalette::applyTo(const CoreColorScheme& scheme, CoreBrightness brightness,
                                           const CoreColor& functionColor) {
  return scheme.copyWith({
      .syntaxKeyword = valueOf(CoreSyntaxSlot::keyword, brightness, functionColor),
      .syntaxType = valueOf(CoreSyntaxSlot::type, brightness, functionColor),
      .syntaxFunction = functionColor,
      .syntaxString = valueOf(CoreSyntaxSlot::string, brightness, functionColor),
  });
}

}  // namespace tarvik
