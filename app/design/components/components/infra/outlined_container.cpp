#include "app/design/components/components/infra/outlined_container.hpp"

#include "app/design/components/components/infra/dashed_container.hpp"
#include "app/design/components/components/infra/inset_shadow.hpp"
#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/components/infra/surface_fade.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/border_radius_extension.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/injected_cast.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/implicit_animations.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::kit {

namespace outlined_container_detail {

engine::Color toolkitColor(const ThemeData& theme, const CoreColor& color) {
  return CoreColorToToolkit::toValue(theme.colorScheme().resolve(color));
}

engine::Clip toolkitClip(CoreClipBehavior clip) {
  switch (clip) {
    case CoreClipBehavior::none: return engine::Clip::none;
    case CoreClipBehavior::hardEdge: return engine::Clip::hardEdge;
    case CoreClipBehavior::antiAlias: return engine::Clip::antiAlias;
    case CoreClipBehavior::antiAliasWithSaveLayer: return engine::Clip::antiAliasWithSaveLayer;
  }
  return engine::Clip::antiAlias;
}

bool isTranslucent(const ResolvedOutlinedContainer& r) {
  if (!r.gradient) return r.color.alpha() < 255;
  return std::visit(
      [](const auto& g) { return std::any_of(g.colors.begin(), g.colors.end(), [](engine::Color c) { return c.alpha() < 255; }); },
      *r.gradient);
}

bool isDashed(CoreOutlinedContainerBorderStyle style) {
  return style == CoreOutlinedContainerBorderStyle::dashed || style == CoreOutlinedContainerBorderStyle::dotted;
}

std::optional<double> lerpOptional(std::optional<double> a, std::optional<double> b, double t) {
  if (a && b) return engine::lerpDouble(*a, *b, t);
  return b;
}

/// What the outer animated box tweens: its decoration and fixed size.
struct OuterLook {
  engine::BoxDecoration decoration{};
  std::optional<double> width{};
  std::optional<double> height{};
  bool operator==(const OuterLook&) const = default;
  static OuterLook lerp(const OuterLook& a, const OuterLook& b, double t) {
    return {engine::BoxDecoration::lerp(a.decoration, b.decoration, t), lerpOptional(a.width, b.width, t),
            lerpOptional(a.height, b.height, t)};
  }
};

/// What the inner animated box tweens: its padding and the radii its content is clipped to.
struct InnerLook {
  engine::EdgeInsets padding{};
  engine::BorderRadius radius{};
  bool operator==(const InnerLook&) const = default;
  static InnerLook lerp(const InnerLook& a, const InnerLook& b, double t) {
    return {engine::EdgeInsets::lerp(a.padding, b.padding, t), engine::BorderRadius::lerp(a.radius, b.radius, t)};
  }
};

/// The two animated boxes of the body, with the child under a key that keeps its state
/// when the boxes are replaced.
class OutlinedContainerMotion final : public engine::StatefulWidget {
 public:
  struct Props {
    ResolvedOutlinedContainer resolved;
    engine::BoxDecoration decoration;
    engine::WidgetRef child{};
  };
  explicit OutlinedContainerMotion(Props p) : StatefulWidget(), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class OutlinedContainerMotionState final : public engine::State<OutlinedContainerMotion> {
 public:
  engine::WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    const auto& r = p.resolved;
    const engine::Clip clip = r.clipBehavior;
    engine::WidgetRef content = p.child ? engine::WidgetRef(engine::KeyedSubtree({.key = childKey_, .child = p.child}))
                                        : engine::WidgetRef();
    // The box border only insets solid borders; a painted dashed border keeps the same room.
    engine::EdgeInsets padding = r.padding;
    if (isDashed(r.borderStyle)) padding = padding + engine::EdgeInsets::all(r.borderWidth);
    auto inner = engine::TweenAnimationBuilder<InnerLook>(
        {.value = InnerLook{padding, subtractByBorder(r.borderRadius, r.borderWidth)},
         .duration = r.duration,
         .curve = r.curve,
         .lerp = &InnerLook::lerp,
         .builder = [clip](engine::BuildContext&, const InnerLook& look, const engine::WidgetRef& child) {
           return engine::WidgetRef(engine::Container({.padding = look.padding,
                                                       .decoration = engine::BoxDecoration{.borderRadius = look.radius},
                                                       .clipBehavior = clip,
                                                       .child = child}));
         },
         .child = content});
    // A switch between an instant and an animated look replaces the boxes rather than
    // tweening between them.
    return engine::TweenAnimationBuilder<OuterLook>(
        {.key = engine::ValueKey(r.duration == platform::Duration::zero()),
         .value = OuterLook{p.decoration, r.width, r.height},
         .duration = r.duration,
         .curve = r.curve,
         .lerp = &OuterLook::lerp,
         .builder = [clip](engine::BuildContext&, const OuterLook& look, const engine::WidgetRef& child) {
           return engine::WidgetRef(engine::Container({.width = look.width,
                                                       .height = look.height,
                                                       .decoration = look.decoration,
                                                       .clipBehavior = clip,
                                                       .child = child}));
         },
         .child = inner});
  }

 private:
  engine::GlobalKey childKey_{"OutlinedContainer child"};
};

std::unique_ptr<engine::StateBase> OutlinedContainerMotion::createState() const {
  return std::make_unique<OutlinedContainerMotionState>();
}

}  // namespace outlined_container_detail

ResolvedOutlinedContainer resolveOutlinedContainer(engine::BuildContext& context,
                                                   const std::optional<CoreOutlinedContainerStyle>& style,
                                                   CoreSurfaceRole role) {
  using namespace outlined_container_detail;
  const ThemeData& theme = resolveSurfaceTheme(context);
  const double s = theme.scaling();
  const CoreSurfaceGeometryConstraint& g = theme.geometry();
  const CoreOutlinedContainerStyle chain =
      resolveStyleChain(CoreOutlinedContainerStyle{.clearBackgroundGradient = false}, {style});
  const auto token = theme.surfaceFor(role, SurfaceDepth::of(context));

  ResolvedOutlinedContainer r;
  std::optional<double> opacity = chain.surfaceOpacity;
  if (!opacity && token) opacity = CoreSurfaceTokenOpacityIn::opacityIn(*token, theme);

  CoreColor fill = chain.backgroundColor.value_or(CoreColor(CoreColorToken::surface));
  if (opacity) fill = fill.scaleAlpha(*opacity);
  r.color = toolkitColor(theme, fill);
  if (chain.gradient) r.gradient = CoreGradientToToolkit::toValue(*chain.gradient, theme.colorScheme(), opacity.value_or(1));

  const engine::Color border = toolkitColor(theme, chain.borderColor.value_or(CoreColor(CoreColorToken::outlineVariant)));
  const bool noBorder = chain.borderStyle == CoreOutlinedContainerBorderStyle::none || border.alpha() == 0;
  r.borderWidth = noBorder ? 0 : resolveSurfaceStrokeWidth(theme, chain.borderWidth.value_or(1));
  r.borderColor = resolveSurfaceStroke(theme, border, role);
  r.dashLength = chain.dashLength.value_or(3) * s;
  r.dashGap = chain.dashGap.value_or(2) * s;
  r.borderStyle = r.borderWidth == 0 ? CoreOutlinedContainerBorderStyle::none
                                     : chain.borderStyle.value_or(CoreOutlinedContainerBorderStyle::solid);
  r.borderRadius = CoreBorderRadiusToToolkit::toValue(chain.borderRadius.value_or(CoreBorderRadius::circular(16)), g) * s;
  r.padding = chain.padding ? CoreEdgeInsetsToToolkit::toGeometry(*chain.padding, g) * s : engine::EdgeInsets{};
  r.clipBehavior = toolkitClip(chain.clipBehavior.value_or(CoreClipBehavior::antiAlias));
  r.duration = resolveMotionDuration(context, chain.duration.value_or(std::chrono::microseconds(0)));

  const engine::Color shadowColor = toolkitColor(theme, chain.shadowColor.value_or(CoreColor(CoreColorToken::shadow)));
  const std::vector<CoreShadowLayer>& source =
      chain.shadows ? *chain.shadows
                    : CoreOutlinedContainerStyle::elevationShadows(
                          chain.elevation.value_or(CoreOutlinedContainerElevation::none));
  const CoreSurfaceGeometryConstraint adapting =
      chain.shadowsAsLight == true ? g.atBrightness(CoreBrightness::light) : g;
  const std::vector<CoreShadowLayer> adapted =
      chain.shadows || !source.empty() ? adapting.shadow(source) : g.strengthen(g.cast);
  for (const auto& layer : adapted) {
    (layer.inset ? r.insetShadows : r.shadows).push_back(CoreShadowLayerToToolkit::toValue(layer, shadowColor));
  }
  for (auto& rim : resolveSurfaceRim(context, source)) r.insetShadows.push_back(rim);

  r.blur = chain.backdropBlur;
  if (token) {
    if (!r.blur) r.blur = token->blurRadius;
    r.saturation = token->saturation;
    r.backdropBrightness = CoreSurfaceTokenBrightnessIn::backdropBrightnessIn(*token, theme);
  }
  r.sheen = resolveSurfaceSheen(theme, role);
  r.refraction = theme.surfaceRefraction();
  r.width = chain.width;
  r.height = chain.height;
  r.curve = CoreCubicBezierToToolkit::toValue(CoreCubicBezier{0.42, 0, 0.58, 1});
  return r;
}

engine::WidgetRef OutlinedContainer::build(engine::BuildContext& context) const {
  using namespace outlined_container_detail;
  ResolvedOutlinedContainer r = resolveOutlinedContainer(context, props.style, props.role);
  const bool dashed = isDashed(r.borderStyle);
  const bool castShadows = isTranslucent(r) && !r.shadows.empty();

  engine::BoxDecoration decoration{.gradient = r.gradient, .borderRadius = r.borderRadius};
  if (!r.gradient) decoration.color = r.color;
  if (r.borderWidth > 0) {
    const engine::BorderSide side{r.borderColor, r.borderWidth,
                                  r.borderStyle == CoreOutlinedContainerBorderStyle::solid ? engine::BorderStyle::solid
                                                                                           : engine::BorderStyle::none};
    decoration.border = engine::Border{side, side, side, side};
  }
  // A translucent body must not show its own shadow through the fill.
  if (!castShadows) decoration.boxShadow = r.shadows;

  engine::WidgetRef body = InsetShadow({.shadows = r.insetShadows,
                                        .borderRadius = r.borderRadius,
                                        .child = OutlinedContainerMotion({.resolved = r, .decoration = decoration,
                                                                          .child = props.child})});
  if (dashed) {
    body = engine::CustomPaint(
        {.foregroundPainter = std::make_shared<DashedRectPainter>(
             DashedRectPainter::Props{.color = r.borderColor,
                                      .strokeWidth = r.borderWidth,
                                      .borderRadius = r.borderRadius,
                                      .dotted = r.borderStyle == CoreOutlinedContainerBorderStyle::dotted,
                                      .dashLength = r.dashLength,
                                      .dashGap = r.dashGap}),
         .child = body});
  }
  return wrapInSurfaceMaterial(context, SurfaceMaterialLayers::of(r, castShadows), body);
}

}  // namespace tarvik::kit
