#include "app/views/tarvik_button.hpp"

#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/util/blend_over.hpp"

#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <cmath>
#include <limits>

namespace tarvik::views {

namespace {

/// Lays its child out at the child's natural width rounded up to a whole unit, or
/// narrower when the constraints say so.
class RenderWholeUnitWidth final : public engine::RenderProxyBox {
 protected:
  double computeMinIntrinsicWidth(double h) override { return computeMaxIntrinsicWidth(h); }
  double computeMaxIntrinsicWidth(double h) override {
    return child_ ? std::ceil(child_->getMaxIntrinsicWidth(h)) : 0;
  }
  engine::Size computeDryLayout(const engine::BoxConstraints& c) override {
    return child_ ? child_->getDryLayout(childConstraints(c)) : c.smallest();
  }
  void performLayout() override {
    if (!child_) {
      setSize(constraints_.smallest());
      return;
    }
    child_->layout(childConstraints(constraints_), true);
    setSize(child_->size());
  }

 private:
  engine::BoxConstraints childConstraints(const engine::BoxConstraints& c) {
    if (c.hasTightWidth()) return c;
    return c.tighten(std::ceil(child_->getMaxIntrinsicWidth(std::numeric_limits<double>::infinity())));
  }
};

class WholeUnitWidth final : public engine::SingleChildRenderObjectWidget {
 public:
  WholeUnitWidth(engine::Key key, engine::WidgetRef child)
      : SingleChildRenderObjectWidget(std::move(key)), child_(std::move(child)) {}
  const engine::WidgetRef& child() const override { return child_; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext&) const override {
    return std::make_unique<RenderWholeUnitWidth>();
  }

 private:
  engine::WidgetRef child_;
};

}  // namespace

engine::WidgetRef tarvikWholeUnitWidth(engine::Key key, engine::WidgetRef child) {
  return WholeUnitWidth(std::move(key), std::move(child));
}

namespace {

CoreColor literalCoreColor(engine::Color c) { return CoreColor(c.value); }

}  // namespace

TarvikButtonLook TarvikButton::lookOf(const Props& p) {
  TarvikButtonLook look;
  const double h = p.height;
  if (h >= 48) {
    look.radius = 12;
    look.horizontalMargin = 16;
    look.captionSize = 16;
  } else if (h >= 40) {
    look.radius = 10;
    look.horizontalMargin = 16;
    look.captionSize = 14;
  } else {
    look.radius = 8;
    look.horizontalMargin = 12;
    look.captionSize = h == 32 ? 13 : 14;
  }
  if (p.listStyle) look.horizontalMargin = 10;
  look.gap = p.listStyle ? 10 : 6;

  if (!p.onPressed) {
    look.fill = engine::Color(0xFF272B31);
    look.caption = engine::Color(0xFF6F757C);
  } else if (p.danger) {
    look.fill = engine::Color(0xFF3A1D22);
    look.caption = engine::Color(0xFFFD9286);
  } else if (p.primary) {
    look.fill = engine::Color(0xFFF4F5F6);
    look.caption = engine::Color(0xFF14171B);
  } else {
    look.fill = engine::Color(0xFF3C4249);
    look.caption = engine::Color(0xFFF4F5F6);
  }
  if (p.quiet) look.fill = engine::Color(0x00000000);
  look.activeFill = p.onPressed ? kit::blendOver(look.caption.withOpacity(0.08), look.fill) : look.fill;
  return look;
}

engine::WidgetRef tarvikButtonLabelSeat(const std::string& label, double captionSize) {
  const double side = label.empty() ? 0 : 0.005 * captionSize;
  return WholeUnitWidth(engine::ValueKey("tarvik.button.label-seat"),
                        engine::Padding({.padding = engine::EdgeInsets::symmetric(side, 0),
                                         .child = engine::Text({.text = label,
                                                                .softWrap = false,
                                                                .overflow = engine::TextOverflow::ellipsis,
                                                                .maxLines = 1})}));
}

engine::WidgetRef TarvikButton::build(engine::BuildContext&) const {
  const TarvikButtonLook look = lookOf(props);
  CoreButtonStyle style{
      .backgroundColor = literalCoreColor(look.fill),
      .foregroundColor = literalCoreColor(look.caption),
      .hoverBackgroundColor = literalCoreColor(look.activeFill),
      .borderWidth = 0,
      .borderRadius = CoreBorderRadius::circular(look.radius),
      .height = props.height,
      .padding = CoreEdgeInsets::symmetric(look.horizontalMargin, 0),
      .gap = CoreGapStyle{.gap = look.gap},
      .labelStyle = CoreTextStyle{.fontSize = look.captionSize,
                                  .lineHeight = 1.4,
                                  .fontWeight = 500,
                                  .letterSpacing = -0.01,
                                  .fontFamily = std::string(kTarvikPretendard)},
  };

  engine::WidgetRef seat = tarvikButtonLabelSeat(props.label, look.captionSize);
  engine::WidgetRef content;
  engine::WidgetRef start;
  if (!props.leading || props.listStyle) {
    content = seat;
    if (props.listStyle) start = props.leading;
  } else {
    content = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                           .children = {props.leading, engine::SizedBox({.width = 6}),
                                        engine::Flexible({.child = seat})}});
  }
  return kit::Button({.child = content,
                      .leading = start,
                      .onPressed = props.onPressed,
                      .variant = props.quiet ? CoreButtonVariant::ghost : CoreButtonVariant::secondary,
                      .size = CoreComponentSize::sm,
                      .shape = CoreButtonShape::rectangle,
                      .style = style,
                      .alignment = props.listStyle ? engine::Alignment::centerStart() : engine::Alignment::center(),
                      .expand = props.expand,
                      .focusNode = props.focusNode});
}

}  // namespace tarvik::views
