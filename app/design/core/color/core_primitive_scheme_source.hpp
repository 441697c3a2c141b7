#pragma once

#include "app/design/core/color/core_scheme_source.hpp"
#include "app/design/core/color/primitive_colors.hpp"
#include "app/design/core/color/semantic_mapping_set.hpp"

#include <cstddef>
#include <functional>
#include <memory>

namespace tarvik {

/// A generated palette as a scheme source: each operation maps the palette's tone scales
/// through the semantic mapping of its variant. Two sources are equal when they hold the
/// very same palette object.
class CorePrimitiveSchemeSource final : public CoreSchemeSource {
 public:
  explicit CorePrimitiveSchemeSource(std::shared_ptr<const PrimitiveColors> primitives);

  const std::shared_ptr<const PrimitiveColors>& primitives() const { return primitives_; }
  const CoreSemanticMappingSet& mappings() const { return *mappings_; }

  CoreColorScheme light() const override;
  CoreColorScheme dark() const override;
  CoreColorScheme highContrastLight() const override;
  CoreColorScheme highContrastDark() const override;

  friend bool operator==(const CorePrimitiveSchemeSource& a, const CorePrimitiveSchemeSource& b) {
    return a.primitives_ == b.primitives_;
  }
  std::size_t hash() const;

 private:
  std::shared_ptr<const PrimitiveColors> primitives_;
  const CoreSemanticMappingSet* mappings_;
};

}  // namespace tarvik

template <>
struct std::hash<tarvik::CorePrimitiveSchemeSource> {
  std::size_t operator()(const tarvik::CorePrimitiveSchemeSource& s) const { return s.hash(); }
};
