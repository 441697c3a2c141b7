#include "app/design/core/color/core_primitive_scheme_source.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/hash.hpp"

#include <utility>

namespace tarvik {

CorePrimitiveSchemeSource::CorePrimitiveSchemeSource(
    std::shared_ptr<const PrimitiveColors> primitives)
    : primitives_(std::move(primitives)), mappings_(&CoreSemanticMappingSet::standard()) {
  if (!primitives_) throw platform::ArgumentError("primitives", "must not be null");
}

CoreColorScheme CorePrimitiveSchemeSource::light() const { return mappings_->light(*primitives_); }

CoreColorScheme CorePrimitiveSchemeSource::dark() const { return mappings_->dark(*primitives_); }

CoreColorScheme CorePrimitiveSchemeSource::highContrastLight() const {
  return mappings_->highContrastLight(*primitives_);
}

CoreColorScheme CorePrimitiveSchemeSource::highContrastDark() const {
  return mappings_->highContrastDark(*primitives_);
}

std::size_t CorePrimitiveSchemeSource::hash() const {
  return platform::hashOf(primitives_, mappings_->hash());
}

}  // namespace tarvik
