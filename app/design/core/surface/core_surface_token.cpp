#include "app/design/core/surface/core_surface_token.hpp"

#include "app/design/core/typography/core_number_text.hpp"

#include "platform/base/hash.hpp"

#include <nlohmann/json.hpp>

#include <cmath>

namespace tarvik {

namespace {

template <class Pair>
nlohmann::ordered_json pairJson(const Pair& pair) {
  nlohmann::ordered_json json;
  json["light"] = pair.light;
  json["dark"] = pair.dark;
  return json;
}

template <class Pair>
std::string pairText(const Pair& pair, const char* name) {
  if (pair.light == pair.dark) {
    return std::string(name) + ".same(" + coreDoubleText(pair.light) + ")";
  }
  return std::string(name) + "(light: " + coreDoubleText(pair.light) +
         ", dark: " + coreDoubleText(pair.dark) + ")";
}

}  // namespace

nlohmann::ordered_json CoreSurfaceOpacity::toJson() const { return pairJson(*this); }
std::string CoreSurfaceOpacity::toString() const { return pairText(*this, "SurfaceOpacity"); }

nlohmann::ordered_json CoreBackdropBrightness::toJson() const { return pairJson(*this); }
std::string CoreBackdropBrightness::toString() const {
  return pairText(*this, "BackdropBrightness");
}

double CoreSurfaceEdgeSheen::effectiveFade() const {
  if (std::isnan(fade)) return fade;
  return fade < 0 ? 0 : (fade > 0.5 ? 0.5 : fade);
}

nlohmann::ordered_json CoreSurfaceEdgeSheen::toJson() const {
  nlohmann::ordered_json json;
  json["width"] = width;
  json["lightColor"] = lightColor.toString();
  json["darkColor"] = darkColor.toString();
  json["fade"] = fade;
  json["bevel"] = bevel.toJson();
  return json;
}

std::string CoreSurfaceEdgeSheen::toString() const {
  return "CoreSurfaceEdgeSheen(width: " + coreDoubleText(width) +
         ", fade: " + coreDoubleText(fade) + ", bevel: " + bevel.toString() + ")";
}

CoreSurfaceToken CoreSurfaceToken::copyWith(const Changes& changes) const {
  CoreSurfaceToken out = *this;
  if (changes.sheen) out.sheen = changes.sheen;
  if (changes.drawsOwnEdge) out.drawsOwnEdge = *changes.drawsOwnEdge;
  return out;
}

bool CoreSurfaceToken::usesTransparency() const {
  return !(opacity.light >= 1) || opacity.dark < 1 || blurRadius.has_value();
}

CoreSurfaceToken CoreSurfaceToken::withoutTransparency() const {
  return {
      .type = type,
      .elevation = 0,
      .opacity = {1.0, 1.0},
      .blurRadius = std::nullopt,
      .saturation = 1.0,
      .backdropBrightness = {1.0, 1.0},
      .sheen = sheen,
      .drawsOwnEdge = drawsOwnEdge,
  };
}

nlohmann::ordered_json CoreSurfaceToken::toJson() const {
  nlohmann::ordered_json json;
  json["type"] = std::string(platform::enumValueName(type));
  // Materials of the kit are never raised; their elevation is written as the integer 0.
  json["elevation"] =
      elevation == 0 ? nlohmann::ordered_json(0) : nlohmann::ordered_json(elevation);
  json["opacity"] = opacity.toJson();
  json["blurRadius"] = blurRadius ? nlohmann::ordered_json(*blurRadius) : nullptr;
  json["saturation"] = saturation;
  json["backdropBrightness"] = backdropBrightness.toJson();
  json["sheen"] = sheen ? sheen->toJson() : nullptr;
  json["drawsOwnEdge"] = drawsOwnEdge;
  return json;
}

std::string CoreSurfaceToken::toString() const {
  switch (type) {
    case SurfaceType::flat:
      return "Surface.flat";
    case SurfaceType::tonal:
      return "Surface.tonal(elevation: " + coreDoubleText(elevation) + ")";
    case SurfaceType::glass:
      break;
  }
  return "Surface.glass(opacity: " + opacity.toString() +
         ", blur: " + (blurRadius ? coreDoubleText(*blurRadius) : "null") + ")";
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreSurfaceOpacity>::operator()(
    const tarvik::CoreSurfaceOpacity& v) const {
  return tarvik::platform::hashOf(v.light, v.dark);
}

std::size_t std::hash<tarvik::CoreBackdropBrightness>::operator()(
    const tarvik::CoreBackdropBrightness& v) const {
  return tarvik::platform::hashOf(v.light, v.dark);
}

std::size_t std::hash<tarvik::CoreSurfaceEdgeSheen>::operator()(
    const tarvik::CoreSurfaceEdgeSheen& v) const {
  return tarvik::platform::hashOf(v.width, v.lightColor, v.darkColor, v.fade, v.bevel);
}

std::size_t std::hash<tarvik::CoreSurfaceToken>::operator()(
    const tarvik::CoreSurfaceToken& v) const {
  return tarvik::platform::hashOf(v.type, v.opacity, v.blurRadius, v.saturation,
                                  v.backdropBrightness, v.sheen, v.drawsOwnEdge);
}
