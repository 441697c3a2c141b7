#include "app/design/core/geometry/core_offset.hpp"

#include "app/design/core/typography/core_number_text.hpp"

#include "platform/base/hash.hpp"

namespace tarvik {

std::string CoreOffset::toString() const {
  return "CoreOffset(" + coreDoubleText(dx) + ", " + coreDoubleText(dy) + ")";
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreOffset>::operator()(const tarvik::CoreOffset& v) const {
  return tarvik::platform::hashOf(v.dx, v.dy);
}
