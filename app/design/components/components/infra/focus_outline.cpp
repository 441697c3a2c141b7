#include "app/design/components/components/infra/focus_outline.hpp"

#include "app/design/components/components/infra/surface_resolvers.hpp"
#include "app/design/components/layout/stacks.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/border_radius_extension.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/rendering/render_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/implicit_animations.hpp"

#include <algorithm>
#include <chrono>

namespace tarvik::kit {

namespace focus_outline_detail {

using namespace std::chrono_literals;

/// Passes layout and painting through but reports no baseline, so a ring never moves the
/// baseline of the stack around the control.
class RenderNoBaseline final : public engine::RenderProxyBox {
 protected:
  std::optional<double> computeDistanceToActualBaseline(engine::TextBaseline) override { return std::nullopt; }
  std::optional<double> computeDryBaseline(const engine::BoxConstraints&, engine::TextBaseline) override {
    return std::nullopt;
  }
};

class NoBaseline final : public engine::SingleChildRenderObjectWidget {
 public:
  explicit NoBaseline(engine::WidgetRef child) : SingleChildRenderObjectWidget(), child_(std::move(child)) {}
  const engine::WidgetRef& child() const override { return child_; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext&) const override {
    return std::make_unique<RenderNoBaseline>();
  }

 private:
  engine::WidgetRef child_;
};

engine::BorderRadius grownBy(const engine::BorderRadius& r, double d) {
  const auto grow = [d](engine::Radius c) { return engine::Radius{c.x + d, c.y + d}; };
  return {grow(r.topLeft), grow(r.topRight), grow(r.bottomLeft), grow(r.bottomRight)};
}

engine::WidgetRef band(const engine::BoxDecoration& decoration, bool visible, const ResolvedFocusOutline& resolved,
                       double inset) {
  auto faded = engine::AnimatedOpacity({.opacity = visible ? 1.0 : 0.0,
                                        .duration = resolved.duration,
                                        .curve = CoreCubicBezierToToolkit::toValue(CoreCubicBezier{0.42, 0, 0.58, 1}),
                                        .child = engine::DecoratedBox({.decoration = decoration})});
  return Position({.top = -inset,
                   .right = -inset,
                   .bottom = -inset,
                   .left = -inset,
                   .child = NoBaseline(engine::IgnorePointer({.child = faded}))});
}

}  // namespace focus_outline_detail

ResolvedFocusOutline resolveFocusOutline(engine::BuildContext& context, const std::optional<CoreFocusOutlineStyle>& style) {
  using namespace focus_outline_detail;
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  const CoreSurfaceGeometryConstraint& g = theme.geometry();
  const CoreFocusOutlineStyle chain = resolveStyleChain(CoreFocusOutlineStyle{}, {style});

  ResolvedFocusOutline r;
  r.offset = chain.offset.value_or(4) * s;
  r.width = resolveSurfaceStrokeWidth(theme, chain.width.value_or(2));
  engine::BorderRadius pill = CoreBorderRadiusToToolkit::toValue(CoreBorderRadius::circular(9999), g);
  if (g.maxRadius) {
    const auto limit = [&](engine::Radius c) { return engine::Radius{std::min(c.x, *g.maxRadius), std::min(c.y, *g.maxRadius)}; };
    pill = {limit(pill.topLeft), limit(pill.topRight), limit(pill.bottomLeft), limit(pill.bottomRight)};
  }
  r.pillRadius = pill * s;
  if (chain.borderRadius) r.borderRadius = CoreBorderRadiusToToolkit::toValue(*chain.borderRadius, g) * s;
  const CoreColor ring = chain.borderColor.value_or(CoreColor(CoreColorToken::focusRing)).scaleAlpha(chain.opacity.value_or(1));
  r.color = CoreColorToToolkit::toValue(theme.colorScheme().resolve(ring));
  r.duration = resolveMotionDuration(
      context, chain.duration ? std::chrono::duration_cast<platform::Duration>(*chain.duration) : platform::Duration(150ms));
  if (chain.gapColor) r.innerColor = CoreColorToToolkit::toValue(theme.colorScheme().resolve(*chain.gapColor));
  r.borderStyle = r.width != 0 ? engine::BorderStyle::solid : engine::BorderStyle::none;
  return r;
}

engine::WidgetRef FocusOutline::build(engine::BuildContext& context) const {
  using namespace focus_outline_detail;
  const ResolvedFocusOutline r = resolveFocusOutline(context, props.style);
  const double o = r.offset;
  const double c = r.width;
  const auto radii = [&](double distance) {
    if (props.shape == CoreFocusOutlineShape::circle) return StandoffBorderRadius::standoff(r.pillRadius, distance);
    return r.borderRadius ? grownBy(*r.borderRadius, distance) : engine::BorderRadius{};
  };

  engine::WidgetList children;
  if (r.innerColor && o - c > 0) {
    const engine::BorderSide side{*r.innerColor, o - c, engine::BorderStyle::solid};
    children.push_back(band({.border = engine::Border{side, side, side, side}, .borderRadius = radii(o - c)},
                            props.visible, r, o - c));
  }
  children.push_back(props.child);
  const engine::BorderSide ring{r.color, c, r.borderStyle};
  children.push_back(
      band({.border = engine::Border{ring, ring, ring, ring}, .borderRadius = radii(o)}, props.visible, r, o));
  return Stacks({.alignment = CoreAlignment{-1, -1},
                 .fit = CoreStackFit::passthrough,
                 .clip = CoreClipBehavior::none,
                 .children = std::move(children)});
}

}  // namespace tarvik::kit
