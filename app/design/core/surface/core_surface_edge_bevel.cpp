#include "app/design/core/surface/core_surface_edge_bevel.hpp"

#include "app/design/core/typography/core_number_text.hpp"

#include "platform/base/hash.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvik {

namespace {

constexpr double kDegree = std::numbers::pi / 180;

// Share of the light intensity that the shade and the glow take.
constexpr double kShadeShare = 0.4;
constexpr double kGlowShare = 0.73;
// Blur of the highlight and shade per pixel of thickness.
constexpr double kEdgeBlurPerThickness = 0.67;

}  // namespace

std::vector<CoreShadowLayer> CoreSurfaceEdgeBevel::toLayers() const {
  const double theta = lightAngle * kDegree;
  const double dx = -std::sin(theta) * thickness;
  const double dy = std::cos(theta) * thickness;
  const double edgeBlur = thickness * kEdgeBlurPerThickness;
  const double edgeSpread = -thickness / 3;
  return {
      {.blurRadius = edgeBlur,
       .inset = true,
       .offsetX = dx,
       .offsetY = dy,
       .opacity = lightIntensity,
       .spreadRadius = edgeSpread},
      {.blurRadius = edgeBlur,
       .inset = true,
       .offsetX = -dx,
       .offsetY = -dy,
       .opacity = lightIntensity * kShadeShare,
       .spreadRadius = edgeSpread},
      {.blurRadius = glowSpread,
       .inset = true,
       .offsetX = 0,
       .offsetY = 0,
       .opacity = lightIntensity * kGlowShare,
       .spreadRadius = -glowSpread / 3},
  };
}

bool CoreSurfaceEdgeBevel::drawsRim() const { return rimWidth > 0 && rimIntensity > 0; }

double CoreSurfaceEdgeBevel::rimAlphaAt(double u) const {
  const double c = std::cos((u - lightAngle) * kDegree);
  const double lit = std::max(c, 0.0);
  const double away = std::max(-c, 0.0);
  return lit * lit + 0.4 * away * away;
}

std::vector<CoreRimStop> CoreSurfaceEdgeBevel::rimSweep(double width, double height,
                                                        double cornerRadius) const {
  if (!drawsRim() || !(width > 0) || !(height > 0)) return {};
  const double hw = width / 2;
  const double hh = height / 2;
  const double r = std::clamp(cornerRadius, 0.0, std::min(hw, hh));
  struct Corner {
    double cx, cy, from;
  };
  const Corner corners[] = {
      {hw - r, -(hh - r), 0},
      {hw - r, hh - r, 90},
      {-(hw - r), hh - r, 180},
      {-(hw - r), -(hh - r), 270},
  };
  std::vector<CoreRimStop> stops{{rimAlphaAt(0), 0}};
  double prev = 0;
  for (const Corner& corner : corners) {
    for (int j = 0; j <= 8; ++j) {
      const double u = corner.from + j * 11.25;
      const double px = corner.cx + r * std::sin(u * kDegree);
      const double py = corner.cy - r * std::cos(u * kDegree);
      double a = std::atan2(px, -py) / kDegree;
      if (a < 0) a += 360;
      if (a < prev) a = 360;
      stops.push_back({rimAlphaAt(u), a});
      prev = a;
    }
  }
  if (prev < 360) stops.push_back({rimAlphaAt(0), 360});
  return stops;
}

nlohmann::ordered_json CoreSurfaceEdgeBevel::toJson() const {
  nlohmann::ordered_json json;
  json["thickness"] = thickness;
  json["lightAngle"] = lightAngle;
  json["lightIntensity"] = lightIntensity;
  json["glowSpread"] = glowSpread;
  json["rimWidth"] = rimWidth;
  json["rimIntensity"] = rimIntensity;
  return json;
}

std::string CoreSurfaceEdgeBevel::toString() const {
  return "CoreSurfaceEdgeBevel(thickness: " + coreDoubleText(thickness) +
         ", light: " + coreDoubleText(lightAngle) + "° at " + coreDoubleText(lightIntensity) +
         ", glow: " + coreDoubleText(glowSpread) + ", rim: " + coreDoubleText(rimWidth) + " at " +
         coreDoubleText(rimIntensity) + ")";
}

}  // namespace tarvik

std::size_t std::hash<tarvik::CoreSurfaceEdgeBevel>::operator()(
    const tarvik::CoreSurfaceEdgeBevel& v) const {
  return tarvik::platform::hashOf(v.thickness, v.lightAngle, v.lightIntensity, v.glowSpread,
                                  v.rimWidth, v.rimIntensity);
}
