#include "app/design/components/components/infra/surface_resolvers.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include <algorithm>

namespace tarvik::kit {

namespace surface_resolvers_detail {
engine::Color toolkitColor(const ThemeData& theme, const CoreColor& color) {
  return CoreColorToToolkit::toValue(theme.colorScheme().resolve(color));
}

std::vector<engine::BoxShadow> layersIn(const std::vector<CoreShadowLayer>& layers, engine::Color color) {
  std::vector<engine::BoxShadow> shadows;
  shadows.reserve(layers.size());
  for (const auto& layer : layers) shadows.push_back(CoreShadowLayerToToolkit::toValue(layer, color));
  return shadows;
}
}  // namespace surface_resolvers_detail

std::optional<ResolvedSurfaceSheen> resolveSurfaceSheen(const ThemeData& theme, CoreSurfaceRole role) {
  using surface_resolvers_detail::toolkitColor;
  const auto token = theme.surfaceFor(role, 0);
  std::optional<CoreSurfaceEdgeSheen> sheen = token && token->sheen ? token->sheen : theme.surfaceSheen();
  if (!sheen) return std::nullopt;
  const double s = theme.scaling();
  const engine::Color highlight = toolkitColor(theme, CoreColor(CoreColorToken::surfaceHighlight));
  return ResolvedSurfaceSheen{
      .width = sheen->width * s,
      .lightColor = toolkitColor(theme, sheen->lightColor),
      .darkColor = toolkitColor(theme, sheen->darkColor),
      .fade = sheen->effectiveFade(),
      .bevelLayers = surface_resolvers_detail::layersIn(sheen->bevel.toLayers(), highlight),
      .rimWidth = sheen->bevel.rimWidth * s,
      .rimColor = highlight,
      .bevel = sheen->bevel,
  };
}

engine::Color resolveSurfaceStroke(const ThemeData& theme, engine::Color color, CoreSurfaceRole role) {
  const auto token = theme.surfaceFor(role);
  const bool ownEdge = token ? token->drawsOwnEdge : theme.surfaceDrawsOwnEdge().value_or(false);
  return ownEdge ? engine::Color::transparent() : color;
}

std::vector<engine::BoxShadow> resolveSurfaceRim(engine::BuildContext& context, const std::vector<CoreShadowLayer>& layers) {
  const ThemeData& theme = Theme::of(context);
  const auto& rim = theme.geometry().rim;
  if (rim.empty() || layers.empty()) return {};
  return surface_resolvers_detail::layersIn(
      rim, surface_resolvers_detail::toolkitColor(theme, CoreColor(CoreColorToken::surfaceHighlight)));
}

double resolveSurfaceStrokeWidth(const ThemeData& theme, double width) {
  if (width == 0) return 0;
  const auto& g = theme.geometry();
  if (width == 0.5) {
    width = g.hairline;
  } else if (width == 1.5) {
    width = g.activeBoundary;
  }
  width *= theme.scaling();
  if (g.minStrokeWidth) width = std::max(width, *g.minStrokeWidth);
  return width;
}

}  // namespace tarvik::kit

std::size_t std::hash<tarvik::kit::ResolvedSurfaceSheen>::operator()(const tarvik::kit::ResolvedSurfaceSheen& v) const {
  std::size_t layers = v.bevelLayers.size();
  for (const auto& s : v.bevelLayers) {
    layers = tarvik::platform::hashOf(layers, s.color, s.offset, s.blurRadius, s.spreadRadius);
  }
  return tarvik::platform::hashOf(v.width, v.lightColor, v.darkColor, v.fade, layers, v.rimWidth, v.rimColor, v.bevel);
}
