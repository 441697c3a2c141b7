#include "app/design/core/geometry/core_border_radius.hpp"

#include "app/design/core/typography/core_number_text.hpp"

#include "platform/base/hash.hpp"

namespace tarvik {

std::string CoreBorderRadius::toString() const {
  return "CoreBorderRadius(tl=" + coreDoubleText(topLeft) + ", tr=" + coreDoubleText(topRight) +
         ", bl=" + coreDoubleText(bottomLeft) + ", br=" + coreDoubleText(bottomRight) + ")";
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreBorderRadius>::operator()(
    const tarvik::CoreBorderRadius& v) const {
  return tarvik::platform::hashOf(v.topLeft, v.topRight, v.bottomLeft, v.bottomRight);
}
