#include "app/design/core/color/semantic_mapping.hpp"

#include "app/design/core/color/category_palette.hpp"
#include "app/design/core/color/primary_container_gap.hpp"
#include "app/design/core/color/semantic_mapping_table.hpp"
#include "app/design/core/color/syntax_palette.hpp"

#include <array>

namespace tarvik {

namespace {

using detail::SemanticRow;
using detail::SemanticStop;

CoreColor colorOf(const SemanticStop& stop, const PrimitiveColors& p, const CoreColor& chosen) {
  if (stop.chosen) return chosen;
  if (stop.neutral != nullptr) return p.neutral.*stop.neutral;
  return p.*stop.family.*stop.tone;
}

CoreColorScheme baseScheme(const PrimitiveColors& p, CoreBrightness brightness) {
  const bool dark = brightness == CoreBrightness::dark;
  const ChromaticScale& primary = p.primary;
  const std::array candidates = dark ? std::array{primary.shade85, primary.shade55, primary.base}
                                     : std::array{primary.tint95, primary.tint85, primary.tint55};
  const CoreColor chosen = CorePrimaryContainerGap::pick(
      candidates, brightness, dark ? primary.tint95 : primary.shade95,
      dark ? primary.tint85 : primary.shade85, dark ? p.neutral.tone10 : p.neutral.tone99);

  CoreColorScheme::SlotArray slots;
  for (const SemanticRow& row : detail::semanticRows()) {
    slots[row.slot.index()] = colorOf(dark ? row.dark : row.light, p, chosen);
  }
  const auto withSyntax = CoreSyntaxPalette::applyTo(CoreColorScheme::fromSlots(slots), brightness,
                                                     dark ? p.info.tint85 : p.info.shade85);
  return CoreCategoryPalette::applyTo(withSyntax, brightness, false);
}

}  // namespace

CoreColorScheme CoreSemanticMapping::light(const PrimitiveColors& primitives) {
  return baseScheme(primitives, CoreBrightness::light);
}

CoreColorScheme CoreSemanticMapping::dark(const PrimitiveColors& primitives) {
  return baseScheme(primitives, CoreBrightness::dark);
}

CoreColorScheme CoreSemanticMapping::highContrastLight(const PrimitiveColors& primitives) {
  return raiseContrast(light(primitives), primitives, CoreBrightness::light);
}

CoreColorScheme CoreSemanticMapping::highContrastDark(const PrimitiveColors& primitives) {
  return raiseContrast(dark(primitives), primitives, CoreBrightness::dark);
}

CoreColorScheme CoreSemanticMapping::raiseContrast(const CoreColorScheme& scheme,
                                                   const PrimitiveColors& primitives,
                                                   CoreBrightness brightness) {
  const bool dark = brightness == CoreBrightness::dark;
  CoreColorScheme::Changes changes;
  for (const SemanticRow& row : detail::semanticRows()) {
    const SemanticStop& stop = dark ? row.highContrastDark : row.highContrastLight;
    if (stop.keeps()) continue;
    // No high-contrast cell names the chosen container; the placeholder is never read.
    changes.set(row.slot, colorOf(stop, primitives, CoreColor(0u)));
  }
  return CoreCategoryPalette::applyTo(scheme.copyWith(changes), brightness, true);
}

}  // namespace tarvik
