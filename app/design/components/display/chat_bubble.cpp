#include "app/design/components/display/chat_bubble.hpp"

#include "app/design/components/display/display_support.hpp"
#include "app/design/components/layout/stacks.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/painting/path.hpp"
#include "engine/painting/picture.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::kit {

namespace chat_bubble_detail {

/// Limits its child's width to a fraction of the width it is given, from 0; an unbounded
/// width stays unbounded.
class RenderMaxWidthFactor final : public engine::RenderProxyBox {
 public:
  explicit RenderMaxWidthFactor(double factor) : factor_(factor) {}
  void setFactor(double factor) {
    if (factor == factor_) return;
    factor_ = factor;
    markNeedsLayout();
  }

 protected:
  void performLayout() override {
    const engine::BoxConstraints& c = constraints();
    if (!child_) return setSize(c.smallest());
    child_->layout(limit(c), true);
    setSize(c.constrain(child_->size()));
  }
  engine::Size computeDryLayout(const engine::BoxConstraints& c) override {
    return child_ ? c.constrain(child_->getDryLayout(limit(c))) : c.smallest();
  }
  double computeMinIntrinsicWidth(double h) override { return child_ ? child_->getMinIntrinsicWidth(h) : 0; }
  double computeMaxIntrinsicWidth(double h) override { return child_ ? child_->getMaxIntrinsicWidth(h) : 0; }

 private:
  engine::BoxConstraints limit(const engine::BoxConstraints& c) const {
    if (!c.hasBoundedWidth()) return {0, engine::kInfinity, c.minHeight, c.maxHeight};
    return {0, c.maxWidth * factor_, c.minHeight, c.maxHeight};
  }
  double factor_;
};

class MaxWidthFactor final : public engine::SingleChildRenderObjectWidget {
 public:
  struct Props {
    double factor = 1;
    engine::WidgetRef child{};
  };
  explicit MaxWidthFactor(Props p) : SingleChildRenderObjectWidget(), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext&) const override {
    return std::make_unique<RenderMaxWidthFactor>(props.factor);
  }
  void updateRenderObject(engine::BuildContext&, engine::RenderObject& r) const override {
    static_cast<RenderMaxWidthFactor&>(r).setFactor(props.factor);
  }
  Props props;
};

}  // namespace chat_bubble_detail

bool ChatAlignmentScope::updateShouldNotify(const engine::InheritedWidget& old) const {
  return static_cast<const ChatAlignmentScope&>(old).props.alignment != props.alignment;
}

std::optional<CoreChatAlignment> ChatAlignmentScope::maybeOf(engine::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<ChatAlignmentScope>();
  if (!scope) return std::nullopt;
  return scope->props.alignment;
}

void ChatTailPainter::paint(engine::Canvas& canvas, engine::Size size) const {
  const double w = size.width;
  const double h = size.height;
  const double r = radius_;
  const double d = std::sqrt(w * w + h * h);
  if (d <= 0) return;
  const auto y = [&](double v) { return topEdge_ ? h - v : v; };
  engine::Path path;
  if (!alignEnd_) {
    path.moveTo(w, y(0));
    path.lineTo(w * r / d, y(h - h * r / d));
    path.quadraticBezierTo(0, y(h), r, y(h));
    path.lineTo(w, y(h));
  } else {
    path.moveTo(0, y(0));
    path.lineTo(w - w * r / d, y(h - h * r / d));
    path.quadraticBezierTo(w, y(h), w - r, y(h));
    path.lineTo(0, y(h));
  }
  path.close();
  canvas.drawPath(path, engine::Paint{.color = color_});
}

bool ChatTailPainter::shouldRepaint(const engine::CustomPainter& old) const {
  const auto* o = dynamic_cast<const ChatTailPainter*>(&old);
  return !o || o->color_ != color_ || o->alignEnd_ != alignEnd_ || o->topEdge_ != topEdge_;
}

ResolvedChatBubble resolveChatBubble(engine::BuildContext& context, std::optional<CoreChatAlignment> alignment,
                                     const std::optional<CoreChatBubbleStyle>& style,
                                     std::optional<CoreChatBubbleVariant> variant, bool tail) {
  const ThemeData& theme = Theme::of(context);
  const auto& geometry = theme.geometry();
  const CoreChatBubbleStyle s = resolveStyleChain(CoreChatBubbleStyle{}, {style});
  const CoreChatAlignment side = alignment ? *alignment : ChatAlignmentScope::maybeOf(context).value_or(CoreChatAlignment::start);
  const CoreChatBubbleVariantStyle& entry = CoreChatBubbleVariantStyle::defaultsByVariant().at(
      variant.value_or(CoreChatBubbleStyle::defaultVariantFor(side)));

  ResolvedChatBubble out;
  out.alignment = side;
  out.tail = tail;
  out.padding = CoreEdgeInsetsToToolkit::toGeometry(
      s.padding.value_or(entry.padding.value_or(CoreEdgeInsets{14, 10, 14, 10})), geometry);
  const CoreBorderRadius radius = s.tailEdge ? withTailCorner(CoreChatBubbleTailEdge::bottom, side)
                                             : s.borderRadius.value_or(CoreBorderRadius::circular(14));
  out.borderRadius = CoreBorderRadiusToToolkit::toValue(radius, geometry);

  const CoreColor fill = s.backgroundColor.value_or(entry.backgroundColor);
  const std::optional<ContentSurface> surface = contentSurfaceAt(context, theme);
  out.backgroundColor = resolveThemeColor(theme, surface ? fill.scaleAlpha(surface->opacity) : fill);
  out.foregroundColor = resolveThemeColor(theme, s.foregroundColor.value_or(entry.foregroundColor));
  out.maxWidthFactor = s.maxWidthFactor.value_or(entry.maxWidthFactor.value_or(0.75));
  out.tailWidth = 8;
  out.tailHeight = 8;
  out.tailRadius = 4;
  out.textStyle = CoreTextStyleToToolkit::toValue(CoreTextStyle{.token = CoreTextStyleToken::bodyLarge}.merge(s.textStyle),
                                                  theme);
  if (surface && out.backgroundColor.alpha() > 0) {
    out.surfaceBlur = surface->blur;
    out.surfaceSaturation = surface->saturation;
    out.surfaceBackdropBrightness = surface->backdropBrightness;
    out.surfaceSheen = surface->sheen;
  }
  return out;
}

engine::WidgetRef ChatBubble::build(engine::BuildContext& context) const {
  using namespace chat_bubble_detail;
  const ResolvedChatBubble r = resolveChatBubble(context, props.alignment, props.style, props.variant, props.tail);
  engine::WidgetRef bubble = engine::DecoratedBox(
      {.decoration = {.color = r.backgroundColor, .borderRadius = r.borderRadius},
       .child = engine::Padding(
           {.padding = r.padding,
            .child = engine::DefaultTextStyle::merge(
                context, engine::TextStyle{.color = r.foregroundColor}.merge(r.textStyle), props.child)})});
  bubble = wrapInContentBlur(context,
                             ContentSurface{.blur = r.surfaceBlur,
                                            .saturation = r.surfaceSaturation,
                                            .backdropBrightness = r.surfaceBackdropBrightness,
                                            .sheen = r.surfaceSheen},
                             r.borderRadius, std::move(bubble));
  if (r.tail) {
    const bool end = r.alignment == CoreChatAlignment::end;
    // The tail reaches 7 beyond the bubble's side and overlaps it by 1.
    const double outside = -(r.tailWidth - 1);
    engine::WidgetRef tail = engine::SizedBox(
        {.width = r.tailWidth,
         .height = r.tailHeight,
         .child = engine::CustomPaint(
             {.painter = std::make_shared<ChatTailPainter>(r.backgroundColor, r.tailRadius, end, false)})});
    bubble = Stacks({.alignment = CoreAlignment{-1, -1},
                     .fit = CoreStackFit::loose,
                     .clip = CoreClipBehavior::none,
                     .children = {bubble, end ? Position({.right = outside, .bottom = 0, .child = tail})
                                              : Position({.bottom = 0, .left = outside, .child = tail})}});
  }
  return MaxWidthFactor({.factor = r.maxWidthFactor, .child = std::move(bubble)});
}

}  // namespace tarvik::kit
