#pragma once

// Small pieces the kit's display components share: resolving a colour against the theme,
// the content surface material under a filled body, and the washed fill of a state layer.

#include "app/design/components/components/infra/surface_resolvers.hpp"

#include "app/design/core/color/core_color.hpp"

#include "engine/painting/color.hpp"
#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::kit {

class ThemeData;

/// `color` resolved against the theme's scheme, as a toolkit colour.
engine::Color resolveThemeColor(const ThemeData& theme, const CoreColor& color);

/// The content surface material at the current surface depth, as a filled body takes it.
struct ContentSurface {
  double opacity = 1;
  std::optional<double> blur{};
  std::optional<double> saturation{};
  std::optional<double> backdropBrightness{};
  std::optional<ResolvedSurfaceSheen> sheen{};
  /// The material draws its own edge, so borders go transparent.
  bool drawsOwnEdge = false;

  /// Whether the body goes through `SurfaceBlur`.
  bool blurs() const { return (blur && *blur > 0) || sheen.has_value(); }
};

/// The material at `context`, or none when the theme gives the content role no token.
std::optional<ContentSurface> contentSurfaceAt(engine::BuildContext& context, const ThemeData& theme);

/// `content` at opacity `a` laid source-over onto `fill`, as one literal colour: alpha
/// a + fill alpha × (1 − a), channels rounded. `content`'s own alpha is not used; a result
/// with no alpha keeps `fill`.
engine::Color washedFill(engine::Color fill, engine::Color content, double a);

/// `body` under `SurfaceBlur` with the material's values when the material blurs or
/// sheens; else `body` unchanged.
engine::WidgetRef wrapInContentBlur(engine::BuildContext& context, const std::optional<ContentSurface>& surface,
                                    const engine::BorderRadius& radius, engine::WidgetRef body);

}  // namespace tarvik::kit
