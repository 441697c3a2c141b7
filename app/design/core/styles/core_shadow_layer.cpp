#include "app/design/core/styles/core_shadow_layer.hpp"

#include "app/design/core/typography/core_number_text.hpp"

#include "platform/base/hash.hpp"

namespace tarvik {

std::ostream& operator<<(std::ostream& out, const CoreShadowLayer& layer) {
  return out << "CoreShadowLayer(blurRadius: " << coreDoubleText(layer.blurRadius)
             << ", inset: " << (layer.inset ? "true" : "false")
             << ", offsetX: " << coreDoubleText(layer.offsetX)
             << ", offsetY: " << coreDoubleText(layer.offsetY)
             << ", opacity: " << coreDoubleText(layer.opacity)
             << ", spreadRadius: " << coreDoubleText(layer.spreadRadius) << ")";
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreShadowLayer>::operator()(const tarvik::CoreShadowLayer& v) const {
  return tarvik::platform::hashOf(v.blurRadius, v.inset, v.offsetX, v.offsetY, v.opacity,
                                  v.spreadRadius);
}
