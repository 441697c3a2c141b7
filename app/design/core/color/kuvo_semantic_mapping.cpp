#include "app/design/core/color/kuvo_semantic_mapping.hpp"

#include "app/design/core/color/category_palette.hpp"
#include "app/design/core/color/kuvo_semantic_tables.hpp"
#include "app/design/core/color/syntax_palette.hpp"

namespace tarvik {

namespace {

enum class Column { light, dark, highContrastLight, highContrastDark };

CoreColorScheme buildTable(Column column) {
  CoreColorScheme::SlotArray slots;
  for (const auto& row : detail::kuvoRows()) {
    const std::uint32_t argb = column == Column::light               ? row.light
                               : column == Column::dark              ? row.dark
                               : column == Column::highContrastLight ? row.highContrastLight
                                                                     : row.highContrastDark;
    slots[row.slot.index()] = CoreColor(argb);
  }
  const bool dark = column == Column::dark || column == Column::highContrastDark;
  const bool highContrast =
      column == Column::highContrastLight || column == Column::highContrastDark;
  const auto brightness = dark ? CoreBrightness::dark : CoreBrightness::light;
  const CoreColor functionColor(dark ? 0xFF'77B8FFu : 0xFF'005EB2u);
  const auto withSyntax =
      CoreSyntaxPalette::applyTo(CoreColorScheme::fromSlots(slots), brightness, functionColor);
  return CoreCategoryPalette::applyTo(withSyntax, brightness, highContrast);
}

const CoreColorScheme& table(Column column) {
  static const CoreColorScheme light = buildTable(Column::light);
  static const CoreColorScheme dark = buildTable(Column::dark);
  static const CoreColorScheme highContrastLight = buildTable(Column::highContrastLight);
  static const CoreColorScheme highContrastDark = buildTable(Column::highContrastDark);
  switch (column) {
    case Column::light:
      return light;
    case Column::dark:
      return dark;
    case Column::highContrastLight:
      return highContrastLight;
    case Column::highContrastDark:
      break;
  }
  return highContrastDark;
}

}  // namespace

CoreColorScheme KuvoSemanticMapping::light() { return table(Column::light); }

CoreColorScheme KuvoSemanticMapping::dark() { return table(Column::dark); }

CoreColorScheme KuvoSemanticMapping::highContrastLight() {
  return raiseContrast(light(), CoreBrightness::light);
}

CoreColorScheme KuvoSemanticMapping::highContrastDark() {
  return raiseContrast(dark(), CoreBrightness::dark);
}

CoreColorScheme KuvoSemanticMapping::raiseContrast(const CoreColorScheme& scheme,
                                                   CoreBrightness brightness) {
  const bool dark = brightness == CoreBrightness::dark;
  return CoreColorScheme::raiseByDelta(
      scheme, table(dark ? Column::dark : Column::light),
      table(dark ? Column::highContrastDark : Column::highContrastLight));
}

namespace detail {

const CoreColorScheme& houseScheme(CoreBrightness brightness) {
  return table(brightness == CoreBrightness::dark ? Column::dark : Column::light);
}

}  // namespace detail

}  // namespace tarvik
