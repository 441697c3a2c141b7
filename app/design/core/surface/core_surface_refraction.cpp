#include "app/design/core/surface/core_surface_refraction.hpp"

#include "app/design/core/surface/core_surface_dissolve.hpp"
#include "app/design/core/typography/core_number_text.hpp"

#include "platform/base/hash.hpp"

#include <nlohmann/json.hpp>

namespace tarvik {

CoreSurfaceRefraction CoreSurfaceRefraction::copyWith(const Changes& changes) const {
  return {
      .bezel = bezel,
      .strength = changes.strength.value_or(strength),
      .refractiveIndex = 1.5,
      .dispersion = changes.dispersion.value_or(dispersion),
      .lens = changes.lens.value_or(lens),
      .fallbackBlurAdd = fallbackBlurAdd,
      .model = CoreRefractionModel::snell,
  };
}

CoreSurfaceRefraction CoreSurfaceRefraction::dissolvedAt(double f) const {
  if (f >= 1) return *this;
  CoreSurfaceRefraction out = *this;
  out.strength = CoreSurfaceDissolve::scaled(strength, f);
  out.lens = CoreSurfaceDissolve::scaled(lens, f);
  return out;
}

nlohmann::ordered_json CoreSurfaceRefraction::toJson() const {
  nlohmann::ordered_json json;
  json["bezel"] = bezel;
  json["strength"] = strength;
  json["refractiveIndex"] = refractiveIndex;
  json["dispersion"] = dispersion;
  json["lens"] = lens;
  json["fallbackBlurAdd"] = fallbackBlurAdd;
  return json;
}

std::string CoreSurfaceRefraction::toString() const {
  return "CoreSurfaceRefraction(bezel: " + coreDoubleText(bezel) +
         ", strength: " + coreDoubleText(strength) + ", index: " + coreDoubleText(refractiveIndex) +
         ", dispersion: " + coreDoubleText(dispersion) + ", lens: " + coreDoubleText(lens) +
         ", fallbackBlurAdd: " + coreDoubleText(fallbackBlurAdd) +
         ", model: " + std::string(platform::enumValueName(model)) + ")";
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreSurfaceRefraction>::operator()(
    const tarvik::CoreSurfaceRefraction& v) const {
  return tarvik::platform::hashOf(v.bezel, v.strength, v.dispersion, v.lens, v.fallbackBlurAdd);
}
