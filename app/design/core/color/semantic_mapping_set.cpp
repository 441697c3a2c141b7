#include "app/design/core/color/semantic_mapping_set.hpp"

#include "app/design/core/color/semantic_mapping.hpp"

#include "platform/base/hash.hpp"

namespace tarvik {

const CoreSemanticMappingSet& CoreSemanticMappingSet::standard() {
  static const CoreSemanticMappingSet set{
      &CoreSemanticMapping::light,
      &CoreSemanticMapping::dark,
      &CoreSemanticMapping::highContrastLight,
      &CoreSemanticMapping::highContrastDark,
      &CoreSemanticMapping::raiseContrast,
  };
  return set;
}

std::size_t CoreSemanticMappingSet::hash() const {
  return platform::hashOf(light, dark, highContrastLight, highContrastDark, raiseContrast);
}

}  // namespace tarvik
