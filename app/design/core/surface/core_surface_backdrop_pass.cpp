#include "app/design/core/surface/core_surface_backdrop_pass.hpp"

#include "app/design/core/surface/core_surface_dissolve.hpp"
#include "app/design/core/typography/core_number_text.hpp"

#include "platform/base/hash.hpp"

namespace tarvik {

namespace {

std::string optionalText(const std::optional<double>& v) { return v ? coreDoubleText(*v) : "null"; }

}  // namespace

CoreSurfaceBackdropPass CoreSurfaceBackdropPass::dissolvedAt(double f) const {
  if (f >= 1) return *this;
  CoreSurfaceBackdropPass out;
  out.blur = CoreSurfaceDissolve::scaled(blur, f);
  if (saturation) out.saturation = CoreSurfaceDissolve::towardIdentity(*saturation, f);
  if (brightness) out.brightness = CoreSurfaceDissolve::towardIdentity(*brightness, f);
  if (refraction) out.refraction = refraction->dissolvedAt(f);
  out.bodyShade = CoreSurfaceDissolve::scaled(bodyShade, f);
  return out;
}

std::string CoreSurfaceBackdropPass::toString() const {
  return "CoreSurfaceBackdropPass(blur: " + coreDoubleText(blur) +
         ", saturation: " + optionalText(saturation) + ", brightness: " + optionalText(brightness) +
         ", frost: null, refraction: " + (refraction ? refraction->toString() : "null") +
         ", bodyShade: " + coreDoubleText(bodyShade) + ")";
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreSurfaceBackdropPass>::operator()(
    const tarvik::CoreSurfaceBackdropPass& v) const {
  return tarvik::platform::hashOf(v.blur, v.saturation, v.brightness, v.refraction, v.bodyShade,
                                  std::optional<double>());
}
