#include "app/design/components/components/infra/inset_shadow.hpp"

#include "engine/painting/picture.hpp"
#include "engine/widgets/basic.hpp"

#include <algorithm>

namespace tarvik::kit {

engine::WidgetRef InsetShadow::build(engine::BuildContext&) const {
  if (props.shadows.empty()) return props.child;
  return engine::CustomPaint(
      {.foregroundPainter = std::make_shared<InsetShadowPainter>(props.shadows, props.borderRadius),
       .child = props.child});
}

void InsetShadowPainter::paint(engine::Canvas& canvas, engine::Size size) const {
  const engine::Rect bounds{0, 0, size.width, size.height};
  const engine::RRect box = borderRadius_.toRRect(bounds);
  canvas.save();
  canvas.clipRRect(box, true);
  for (const auto& shadow : shadows_) {
    canvas.saveLayer(bounds, engine::Paint{});
    canvas.drawRRect(box, engine::Paint::fill(shadow.color));
    // The hole: the box moved by the offset and shrunk by the spread; what is left of
    // the fill around it is the shadow, softened by blurring the hole's edge.
    const auto shrink = [&](engine::Radius r) {
      return engine::Radius{std::max(0.0, r.x - shadow.spreadRadius), std::max(0.0, r.y - shadow.spreadRadius)};
    };
    const engine::Rect moved = bounds.shift(shadow.offset);
    const engine::RRect hole{{moved.left + shadow.spreadRadius, moved.top + shadow.spreadRadius,
                              moved.right - shadow.spreadRadius, moved.bottom - shadow.spreadRadius},
                             shrink(box.topLeft),
                             shrink(box.topRight),
                             shrink(box.bottomRight),
                             shrink(box.bottomLeft)};
    engine::Paint cut = engine::Paint::fill(engine::Color::black());
    cut.blendMode = engine::BlendMode::dstOut;
    if (shadow.blurRadius > 0) {
      cut.maskFilter = engine::MaskFilter::blur(engine::BlurStyle::normal, shadow.blurRadius * 0.57735 + 0.5);
    }
    canvas.drawRRect(hole, cut);
    canvas.restore();
  }
  canvas.restore();
}

bool InsetShadowPainter::shouldRepaint(const engine::CustomPainter& oldDelegate) const {
  const auto* old = dynamic_cast<const InsetShadowPainter*>(&oldDelegate);
  return !old || old->borderRadius_ != borderRadius_ || old->shadows_ != shadows_;
}

}  // namespace tarvik::kit
