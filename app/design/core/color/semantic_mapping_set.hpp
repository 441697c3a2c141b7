#pragma once

#include "app/design/core/color/core_brightness.hpp"
#include "app/design/core/color/core_color_scheme.hpp"
#include "app/design/core/color/primitive_colors.hpp"

#include <cstddef>

namespace tarvik {

/// The five mapping operations as values; the one set in use holds `CoreSemanticMapping`'s.
struct CoreSemanticMappingSet {
  using SchemeOf = CoreColorScheme (*)(const PrimitiveColors&);
  using RaiseContrast = CoreColorScheme (*)(const CoreColorScheme&, const PrimitiveColors&,
                                            CoreBrightness);

  SchemeOf light;
  SchemeOf dark;
  SchemeOf highContrastLight;
  SchemeOf highContrastDark;
  RaiseContrast raiseContrast;

  /// The set of `CoreSemanticMapping`'s five operations.
  static const CoreSemanticMappingSet& standard();

  bool operator==(const CoreSemanticMappingSet&) const = default;
  std::size_t hash() const;
};

}  // namespace tarvik
