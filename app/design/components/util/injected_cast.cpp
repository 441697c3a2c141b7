#include "app/design/components/util/injected_cast.hpp"

#include "app/design/components/theme/theme_data.hpp"
#include "app/design/components/util/animated_value_builder.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "engine/painting/path.hpp"
#include "engine/painting/picture.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/basic.hpp"

#include <algorithm>

namespace tarvik::kit {

std::vector<engine::BoxShadow> resolveInjectedCast(const ThemeData& theme) {
  const CoreSurfaceGeometryConstraint& geometry = theme.geometry();
  std::vector<CoreShadowLayer> outer;
  std::copy_if(geometry.cast.begin(), geometry.cast.end(), std::back_inserter(outer),
               [](const CoreShadowLayer& layer) { return !layer.inset; });
  if (outer.empty()) return {};
  const engine::Color shadow = CoreColorToToolkit::toValue(theme.colorScheme().shadow());
  return CoreShadowLayersToToolkit::toValue(geometry.strengthen(outer), shadow, CoreSurfaceGeometryConstraint{});
}

namespace injected_cast_detail {

engine::Radius growCorner(engine::Radius r, double spread) {
  return {std::max(0.0, r.x + spread), std::max(0.0, r.y + spread)};
}

class CastPainter final : public engine::CustomPainter {
 public:
  CastPainter(std::vector<engine::BoxShadow> shadows, engine::BorderRadius radius)
      : shadows_(std::move(shadows)), radius_(radius) {}

  void paint(engine::Canvas& canvas, engine::Size size) const override {
    const engine::Rect box = engine::Rect::fromLTWH(0, 0, size.width, size.height);
    const engine::RRect body = radius_.toRRect(box);
    // Never below zero: a shadow shrunk by a large negative spread must not turn the
    // ring below inside out, which would clip to the body itself.
    double reach = 0;
    for (const auto& s : shadows_) reach = std::max(reach, s.offset.distance() + s.blurRadius + s.spreadRadius);

    // Everything around the body, nothing inside it.
    engine::Path ring;
    ring.setFillType(engine::PathFillType::evenOdd);
    ring.addRect(box.inflate(reach + 1));
    ring.addRRect(body);

    canvas.save();
    canvas.clipPath(ring, true);
    for (const auto& s : shadows_) {
      const engine::RRect cast{body.rect.shift(s.offset).inflate(s.spreadRadius), growCorner(body.topLeft, s.spreadRadius),
                               growCorner(body.topRight, s.spreadRadius), growCorner(body.bottomRight, s.spreadRadius),
                               growCorner(body.bottomLeft, s.spreadRadius)};
      engine::Paint paint{.color = s.color};
      if (s.blurSigma() > 0) paint.maskFilter = engine::MaskFilter::blur(engine::BlurStyle::normal, s.blurSigma());
      canvas.drawRRect(cast, paint);
    }
    canvas.restore();
  }

  bool shouldRepaint(const engine::CustomPainter& oldDelegate) const override {
    const auto& old = static_cast<const CastPainter&>(oldDelegate);
    return old.radius_ != radius_ || old.shadows_ != shadows_;
  }
  // The cast lies outside the child's box and never takes pointers.
  std::optional<bool> hitTest(engine::Offset) const override { return false; }

 private:
  std::vector<engine::BoxShadow> shadows_;
  engine::BorderRadius radius_;
};

/// The shadows faded to `t`: offset, blur, spread and colour opacity scaled together.
std::vector<engine::BoxShadow> fadeShadows(const std::vector<engine::BoxShadow>& shadows, double t) {
  std::vector<engine::BoxShadow> out;
  out.reserve(shadows.size());
  for (const auto& s : shadows) {
    engine::BoxShadow faded = s.scale(t);
    faded.color = s.color.scaleAlpha(t);
    out.push_back(faded);
  }
  return out;
}

}  // namespace injected_cast_detail

engine::WidgetRef InjectedCast::build(engine::BuildContext&) const {
  // One shape of tree whatever the settings, so the child keeps its state when the cast
  // comes and goes.
  return AnimatedValueBuilder<double>({
      .value = props.visible ? 1.0 : 0.0,
      .duration = props.duration,
      .builder = [shadows = props.shadows, radius = props.borderRadius](
                     engine::BuildContext&, const double& t, const engine::WidgetRef& child) -> engine::WidgetRef {
        std::shared_ptr<const engine::CustomPainter> painter;
        if (!shadows.empty() && t > 0) {
          painter = std::make_shared<injected_cast_detail::CastPainter>(
              t == 1.0 ? shadows : injected_cast_detail::fadeShadows(shadows, t), radius);
        }
        return engine::CustomPaint({.painter = painter, .child = child});
      },
      .child = props.child,
  });
}

}  // namespace tarvik::kit
