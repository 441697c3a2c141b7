#include "app/design/core/geometry/core_alignment.hpp"

#include "app/design/core/typography/core_number_text.hpp"

#include "platform/base/hash.hpp"

namespace tarvik {

std::string CoreAlignment::toString() const {
  return "CoreAlignment(" + coreDoubleText(x) + ", " + coreDoubleText(y) + ")";
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreAlignment>::operator()(const tarvik::CoreAlignment& v) const {
  return tarvik::platform::hashOf(v.x, v.y);
}
