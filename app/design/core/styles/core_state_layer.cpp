#include "app/design/core/styles/core_state_layer.hpp"

#include "app/design/core/typography/core_number_text.hpp"

#include "platform/base/hash.hpp"

namespace tarvik {

std::string CoreStateLayer::toString() const {
  return "CoreStateLayer(hover: " + coreDoubleText(hover) + ", focus: " + coreDoubleText(focus) +
         ", pressed: " + coreDoubleText(pressed) + ")";
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreStateLayer>::operator()(const tarvik::CoreStateLayer& v) const {
  return tarvik::platform::hashOf(v.hover, v.focus, v.pressed);
}
