#include "app/design/core/color/category_palette.hpp"

#include "app/design/core/color/palette_tables.hpp"

#include "platform/base/enum_names.hpp"

namespace tarvik {

namespace {

constexpr std::array<std::string_view, 13> kToneKeys{
    "light-fill",      "light-container",   "light-on-container",
    "dark-fill",       "dark-container",    "dark-on-container",
    "dark-outline",    "hc-light-fill",     "hc-light-on-container",
    "hc-dark-fill",    "hc-dark-container", "hc-dark-on-container",
    "hc-dark-outline",
};

}  // namespace

std::string_view keyOf(CoreCategoryTone tone) { return kToneKeys[static_cast<std::size_t>(tone)]; }

CoreColorToken tokenOf(CoreCategoryColor hue, CoreCategorySlot role) {
  return CoreColorToken::fromIndex(CoreColorToken::categoryRed.index() +
                                   5 * static_cast<std::size_t>(hue) +
                                   static_cast<std::size_t>(role));
}

std::array<CoreColorToken, 5> tokensOf(CoreCategoryColor hue) {
  return {tokenOf(hue, CoreCategorySlot::fill), tokenOf(hue, CoreCategorySlot::onFill),
          tokenOf(hue, CoreCategorySlot::container), tokenOf(hue, CoreCategorySlot::onContainer),
          tokenOf(hue, CoreCategorySlot::outline)};
}

std::optional<CoreCategoryTone> toneIn(CoreCategorySlot role, CoreBrightness brightness,
                                       bool highContrast) {
  using T = CoreCategoryTone;
  const bool dark = brightness == CoreBrightness::dark;
  switch (role) {
    case CoreCategorySlot::fill:
      return dark ? (highContrast ? T::hcDarkFill : T::darkFill)
                  : (highContrast ? T::hcLightFill : T::lightFill);
    case CoreCategorySlot::onFill:
      return std::nullopt;
    case CoreCategorySlot::container:
      return dark ? (highContrast ? T::hcDarkContainer : T::darkContainer) : T::lightContainer;
    case CoreCategorySlot::onContainer:
      return dark ? (highContrast ? T::hcDarkOnContainer : T::darkOnContainer)
                  : (highContrast ? T::hcLightOnContainer : T::lightOnContainer);
    case CoreCategorySlot::outline:
      return dark ? (highContrast ? T::hcDarkOutline : T::darkOutline)
                  : (highContrast ? T::hcLightFill : T::lightContainer);
  }
  return std::nullopt;
}

CoreColor CoreCategoryPalette::tone(CoreCategoryColor hue, CoreCategoryTone tone) {
  return CoreColor(
      detail::categoryTones()[static_cast<std::size_t>(tone)][static_cast<std::size_t>(hue)]);
}

CoreColor CoreCategoryPalette::valueOf(CoreCategoryColor hue, CoreCategorySlot role,
                                       CoreBrightness brightness, bool highContrast) {
  if (const auto row = toneIn(role, brightness, highContrast)) return tone(hue, *row);
  const bool black = brightness == CoreBrightness::dark && highContrast;
  return CoreColor(black ? 0xFF000000u : 0xFFFFFFFFu);
}

CoreColorScheme CoreCategoryPalette::applyTo(const CoreColorScheme& scheme,
                                             CoreBrightness brightness, bool highContrast) {
  CoreColorScheme::Changes changes;
  for (const auto hue : platform::enumValues<CoreCategoryColor>()) {
    for (const auto role : platform::enumValues<CoreCategorySlot>()) {
      changes.set(tokenOf(hue, role), valueOf(hue, role, brightness, highContrast));
    }
  }
  return scheme.copyWith(changes);
}

}  // namespace tarvik
