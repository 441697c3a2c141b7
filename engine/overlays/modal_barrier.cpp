#include "engine/overlays/modal_barrier.hpp"

#include "engine/services/pointer_event.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/transitions.hpp"

namespace tarvik::engine {

namespace {

/// Fills the space it is given, paints its colour, and is hit everywhere, so nothing
/// below receives the pointer. A tap (a contact that goes down and up on it) dismisses.
class RenderModalBarrier final : public RenderBox {
 public:
  void set(std::optional<Color> color, std::function<void()> onTap) {
    if (color != color_) {
      color_ = color;
      markNeedsPaint();
    }
    onTap_ = std::move(onTap);
  }
  bool sizedByParent() const override { return true; }
  void paint(PaintingContext& context, Offset offset) override {
    if (color_ && color_->alpha() > 0) {
      context.canvas().drawRect(Rect::fromOffsetSize(offset, size()), Paint{.color = *color_});
    }
  }
  void handleEvent(const PointerEvent& event, const HitTestEntry&) override {
    if (event.isDown()) {
      down_ = event.pointer;
    } else if (event.isUp() && down_ == event.pointer) {
      down_.reset();
      if (onTap_) onTap_();
    } else if (event.isCancel()) {
      down_.reset();
    }
  }

 protected:
  void performResize() override { setSize(constraints().biggest()); }
  void performLayout() override {}
  Size computeDryLayout(const BoxConstraints& c) override { return c.biggest(); }
  bool hitTestSelf(Offset) override { return true; }

 private:
  std::optional<Color> color_;
  std::function<void()> onTap_;
  std::optional<int> down_;
};

class BarrierBox final : public LeafRenderObjectWidget {
 public:
  BarrierBox(std::optional<Color> color, std::function<void()> onTap) : color(color), onTap(std::move(onTap)) {}
  std::unique_ptr<RenderObject> createRenderObject(BuildContext&) const override {
    auto r = std::make_unique<RenderModalBarrier>();
    r->set(color, onTap);
    return r;
  }
  void updateRenderObject(BuildContext&, RenderObject& r) const override {
    static_cast<RenderModalBarrier&>(r).set(color, onTap);
  }
  std::optional<Color> color;
  std::function<void()> onTap;
};

}  // namespace

WidgetRef ModalBarrier::build(BuildContext&) const {
  auto self = props;
  auto dismiss = [self] {
    if (self.dismissible && self.onDismiss) self.onDismiss();
  };
  WidgetRef barrier(std::make_shared<BarrierBox>(props.color, dismiss));
  // A screen reader sees the barrier only as the way to dismiss it, and nothing below.
  const bool offersDismiss = props.dismissible && props.onDismiss && !props.semanticsLabel.empty();
  if (offersDismiss) {
    barrier = Semantics({.properties = {.label = props.semanticsLabel},
                         .actions = {{SemanticsAction::dismiss, dismiss}, {SemanticsAction::tap, dismiss}},
                         .excludeSemantics = true,
                         .child = barrier});
  }
  return BlockSemantics({.child = ExcludeSemantics({.excluding = !offersDismiss, .child = barrier})});
}

WidgetRef AnimatedModalBarrier::build(BuildContext&) const {
  auto color = props.color;
  auto p = props;
  return AnimatedBuilder({.animation = color,
                          .builder = [p](BuildContext&, const WidgetRef&) -> WidgetRef {
                            return ModalBarrier({.color = p.color->value(), .dismissible = p.dismissible,
                                                 .onDismiss = p.onDismiss, .semanticsLabel = p.semanticsLabel});
                          }});
}

}  // namespace tarvik::engine
