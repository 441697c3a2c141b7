#pragma once

#include "app/design/components/components/infra/surface_resolvers.hpp"

#include "app/design/core/styles/core_outlined_container_style.hpp"
#include "app/design/core/surface/core_surface_recipe.hpp"
#include "app/design/core/surface/core_surface_refraction.hpp"

#include "engine/animation/curves.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/widgets/framework.hpp"

#include "platform/async/clock.hpp"

#include <optional>
#include <vector>

namespace tarvik::kit {

/// Everything an outlined container draws, resolved from its style and the theme.
struct ResolvedOutlinedContainer {
  engine::Color color{};
  /// Replaces the fill colour when present.
  std::optional<engine::Gradient> gradient{};
  /// Transparent when the surface draws its own edge.
  engine::Color borderColor{};
  engine::BorderRadius borderRadius{};
  /// 0: no border.
  double borderWidth = 0;
  double dashLength = 0;
  double dashGap = 0;
  /// `none` whenever `borderWidth` is 0.
  CoreOutlinedContainerBorderStyle borderStyle = CoreOutlinedContainerBorderStyle::none;
  std::vector<engine::BoxShadow> shadows{};
  /// Inner shadows, the surface rim last.
  std::vector<engine::BoxShadow> insetShadows{};
  engine::EdgeInsets padding{};
  std::optional<double> blur{};
  std::optional<double> saturation{};
  std::optional<double> backdropBrightness{};
  std::optional<ResolvedSurfaceSheen> sheen{};
  std::optional<CoreSurfaceRefraction> refraction{};
  /// Fixed size, not scaled by the theme.
  std::optional<double> width{};
  std::optional<double> height{};
  platform::Duration duration{};
  engine::CurveRef curve{};
  engine::Clip clipBehavior = engine::Clip::antiAlias;
};

/// The values an outlined container of `role` with `style` draws at `context`. Radii,
/// border width, dashes and padding are multiplied by the theme's scaling; a border of
/// exactly 0.5 or 1.5 stands for the geometry's hairline or active boundary. A border
/// whose colour is fully transparent has width 0.
ResolvedOutlinedContainer resolveOutlinedContainer(engine::BuildContext& context,
                                                   const std::optional<CoreOutlinedContainerStyle>& style,
                                                   CoreSurfaceRole role = CoreSurfaceRole::content);

/// The kit's basic panel: fill or gradient, solid, dashed or dotted border, rounded
/// corners, outer and inner shadows, padding, optional fixed size and clip, painted in the
/// surface material of its role and animated when its resolved values change.
///
/// A translucent body casts its shadows only outside itself, so no dark patch shows
/// through the fill. Inside a fading panel a container that draws a backdrop pass takes
/// the fade over. The child keeps its state when the animated boxes are replaced.
class OutlinedContainer final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::optional<CoreOutlinedContainerStyle> style{};
    CoreSurfaceRole role = CoreSurfaceRole::content;
    engine::WidgetRef child{};
  };
  explicit OutlinedContainer(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::kit
