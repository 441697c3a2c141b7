#include "app/design/core/geometry/core_edge_insets.hpp"

#include "app/design/core/typography/core_number_text.hpp"

#include "platform/base/hash.hpp"

namespace tarvik {

CoreEdgeInsets CoreEdgeInsets::copyWith(const Changes& changes) const {
  return {changes.left.value_or(left), changes.top.value_or(top), changes.right.value_or(right),
          changes.bottom.value_or(bottom), directional};
}

std::string CoreEdgeInsets::toString() const {
  if (directional) {
    return "CoreEdgeInsets.directional(start: " + coreDoubleText(left) +
           ", top: " + coreDoubleText(top) + ", end: " + coreDoubleText(right) +
           ", bottom: " + coreDoubleText(bottom) + ")";
  }
  return "CoreEdgeInsets(" + coreDoubleText(left) + ", " + coreDoubleText(top) + ", " +
         coreDoubleText(right) + ", " + coreDoubleText(bottom) + ")";
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreEdgeInsets>::operator()(const tarvik::CoreEdgeInsets& v) const {
  return tarvik::platform::hashOf(v.left, v.top, v.right, v.bottom, v.directional);
}
