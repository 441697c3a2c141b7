#include "engine/widgets/transitions.hpp"

#include "engine/rendering/layer.hpp"

namespace tarvik::engine {

namespace {

class AnimatedBuilderState final : public State<AnimatedBuilder> {
 public:
  void initState() override { listen(); }
  void didUpdateWidget(const AnimatedBuilder& old) override {
    if (old.props.animation != widget().props.animation) listen();
  }
  void dispose() override { subscription_.cancel(); }
  WidgetRef build(BuildContext& context) override { return widget().props.builder(context, widget().props.child); }

 private:
  void listen() {
    subscription_.cancel();
    if (widget().props.animation) subscription_ = widget().props.animation->addListener([this] { setState(); });
  }
  platform::Subscription subscription_;
};

class RenderFractionalTranslation final : public RenderProxyBox {
 public:
  void setTranslation(Offset t) {
    if (t == translation_) return;
    translation_ = t;
    markNeedsPaint();
  }
  void setTransformHitTests(bool v) { transformHitTests_ = v; }
  void paint(PaintingContext& context, Offset offset) override {
    if (child_) context.paintChild(*child_, offset + shift());
  }
  void applyPaintTransform(const RenderObject&, Matrix4& transform) const override {
    const Offset s = shift();
    transform.translate(s.dx, s.dy);
  }

 protected:
  bool hitTestChildren(BoxHitTestResult& result, Offset position) override {
    if (!child_) return false;
    return result.addWithPaintOffset(transformHitTests_ ? shift() : Offset{}, position,
                                     [this](BoxHitTestResult& r, Offset p) { return child_->hitTest(r, p); });
  }
  // Only the (moved) child can be hit, not the place the box would take unmoved.
  bool hitTest(BoxHitTestResult& result, Offset position) override { return hitTestChildren(result, position); }

 private:
  Offset shift() const { return {translation_.dx * size().width, translation_.dy * size().height}; }
  Offset translation_;
  bool transformHitTests_ = true;
};

}  // namespace

std::unique_ptr<StateBase> AnimatedBuilder::createState() const { return std::make_unique<AnimatedBuilderState>(); }

WidgetRef FadeTransition::build(BuildContext&) const {
  auto opacity = props.opacity;
  return AnimatedBuilder({.animation = opacity,
                          .builder = [opacity](BuildContext&, const WidgetRef& child) -> WidgetRef {
                            return Opacity({.opacity = opacity->value(), .child = child});
                          },
                          .child = props.child});
}

WidgetRef ScaleTransition::build(BuildContext&) const {
  auto scale = props.scale;
  const Alignment alignment = props.alignment;
  return AnimatedBuilder({.animation = scale,
                          .builder = [scale, alignment](BuildContext&, const WidgetRef& child) -> WidgetRef {
                            return Transform::scale(scale->value(), child, alignment);
                          },
                          .child = props.child});
}

WidgetRef SlideTransition::build(BuildContext&) const {
  auto position = props.position;
  return AnimatedBuilder({.animation = position,
                          .builder = [position](BuildContext&, const WidgetRef& child) -> WidgetRef {
                            return FractionalTranslation({.translation = position->value(), .child = child});
                          },
                          .child = props.child});
}

std::unique_ptr<RenderObject> FractionalTranslation::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderFractionalTranslation>();
  updateRenderObject(context, *r);
  return r;
}

void FractionalTranslation::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderFractionalTranslation&>(ro);
  r.setTranslation(props.translation);
  r.setTransformHitTests(props.transformHitTests);
}

}  // namespace tarvik::engine
