#include "app/design/components/display/display_support.hpp"

#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::kit {

engine::Color resolveThemeColor(const ThemeData& theme, const CoreColor& color) {
  return CoreColorToToolkit::toValue(theme.colorScheme().resolve(color));
}

std::optional<ContentSurface> contentSurfaceAt(engine::BuildContext& context, const ThemeData& theme) {
  const std::optional<CoreSurfaceToken> token = theme.surfaceFor(CoreSurfaceRole::content, SurfaceDepth::of(context));
  if (!token) return std::nullopt;
  return ContentSurface{
      .opacity = CoreSurfaceTokenOpacityIn::opacityIn(*token, theme),
      .blur = token->blurRadius,
      .saturation = token->saturation,
      .backdropBrightness = CoreSurfaceTokenBrightnessIn::backdropBrightnessIn(*token, theme),
      .sheen = resolveSurfaceSheen(theme, CoreSurfaceRole::content),
      .drawsOwnEdge = resolveSurfaceStroke(theme, engine::Color::black(), CoreSurfaceRole::content).alpha() == 0};
}

engine::Color washedFill(engine::Color fill, engine::Color content, double a) {
  const double c = fill.alpha() / 255.0;
  const double out = a + c * (1 - a);
  if (out <= 0) return fill;
  const auto channel = [&](int f, int b) {
    return std::clamp(static_cast<int>(std::lround((f * a + b * c * (1 - a)) / out)), 0, 255);
  };
  return engine::Color::fromARGB(static_cast<int>(std::lround(out * 255)), channel(content.red(), fill.red()),
                                 channel(content.green(), fill.green()), channel(content.blue(), fill.blue()));
}

engine::WidgetRef wrapInContentBlur(engine::BuildContext& context, const std::optional<ContentSurface>& surface,
                                    const engine::BorderRadius& radius, engine::WidgetRef body) {
  if (!surface || !surface->blurs()) return body;
  return SurfaceBlur({.blur = surface->blur,
                      .saturation = surface->saturation,
                      .backdropBrightness = surface->backdropBrightness,
                      .sheen = surface->sheen,
                      .refraction = Theme::of(context).surfaceRefraction(),
                      .borderRadius = radius,
                      .child = std::move(body)});
}

}  // namespace tarvik::kit
