#include "engine/widgets/implicit_animations.hpp"

#include "engine/widgets/container.hpp"

namespace tarvik::engine {

WidgetRef AnimatedOpacity::build(BuildContext&) const {
  auto onEnd = props.onEnd;
  return TweenAnimationBuilder<double>({
      .value = props.opacity,
      .duration = props.duration,
      .curve = props.curve,
      .builder = [](BuildContext&, const double& opacity, const WidgetRef& child) -> WidgetRef {
        return Opacity({.opacity = opacity, .child = child});
      },
      .onEnd = [onEnd](const double&) {
        if (onEnd) onEnd();
      },
      .child = props.child,
  });
}

namespace {

template <class T>
std::optional<T> lerpOptional(const std::optional<T>& a, const std::optional<T>& b, double t) {
  if (a && b) return lerpValue(*a, *b, t);
  return b;
}

struct ContainerLook {
  std::optional<Alignment> alignment;
  std::optional<EdgeInsets> padding;
  std::optional<BoxDecoration> decoration;
  std::optional<double> width;
  std::optional<double> height;
  bool operator==(const ContainerLook&) const = default;
  static ContainerLook lerp(const ContainerLook& a, const ContainerLook& b, double t) {
    return {lerpOptional(a.alignment, b.alignment, t), lerpOptional(a.padding, b.padding, t),
            lerpOptional(a.decoration, b.decoration, t), lerpOptional(a.width, b.width, t),
            lerpOptional(a.height, b.height, t)};
  }
};

}  // namespace

WidgetRef AnimatedContainer::build(BuildContext&) const {
  auto onEnd = props.onEnd;
  return TweenAnimationBuilder<ContainerLook>({
      .value = ContainerLook{props.alignment, props.padding, props.decoration, props.width, props.height},
      .duration = props.duration,
      .curve = props.curve,
      .builder = [](BuildContext&, const ContainerLook& look, const WidgetRef& child) -> WidgetRef {
        return Container({.width = look.width,
                          .height = look.height,
                          .alignment = look.alignment,
                          .padding = look.padding,
                          .decoration = look.decoration,
                          .child = child});
      },
      .onEnd = [onEnd](const ContainerLook&) {
        if (onEnd) onEnd();
      },
      .child = props.child,
  });
}

// --- AnimatedSize ---

namespace {

class RenderAnimatedSize final : public RenderShiftedBox {
 public:
  explicit RenderAnimatedSize(std::shared_ptr<AnimationController> controller) : controller_(std::move(controller)) {
    subscription_ = controller_->addListener([this] { markNeedsLayout(); });
  }
  void setCurve(CurveRef c) {
    curve_ = std::move(c);
    markNeedsLayout();
  }
  void setAlignment(Alignment a) {
    if (a == alignment_) return;
    alignment_ = a;
    markNeedsLayout();
  }
  void setClipBehavior(Clip c) {
    if (c == clip_) return;
    clip_ = c;
    markNeedsPaint();
  }
  void dispose() override { subscription_.cancel(); }

  void paint(PaintingContext& context, Offset offset) override {
    if (!child_) return;
    const Size childSize = child_->size();
    const bool overflows = childSize.width > size().width || childSize.height > size().height;
    if (overflows && clip_ != Clip::none) {
      clipLayer_ = context.pushClipRect(needsCompositing(), offset, Rect::fromLTWH(0, 0, size().width, size().height),
                                        [this](PaintingContext& c, Offset o) { RenderShiftedBox::paint(c, o); }, clip_,
                                        clipLayer_);
    } else {
      clipLayer_.reset();
      RenderShiftedBox::paint(context, offset);
    }
  }

 protected:
  void performLayout() override {
    if (!child_) {
      setSize(constraints_.smallest());
      return;
    }
    child_->layout(constraints_, true);
    const Size target = child_->size();
    if (!hasTarget_) {
      begin_ = end_ = target;
      hasTarget_ = true;
    } else if (target != end_) {
      if (state_ == Phase::stable || !controller_->isRunning()) {
        // A new size: grow or shrink to it from what is shown.
        begin_ = shown_;
        end_ = target;
        state_ = Phase::changed;
      } else {
        // The child changes size again while this box animates: it animates itself, so
        // follow it exactly until it settles.
        begin_ = end_ = target;
        state_ = Phase::unstable;
      }
      // The listener relays out; this layout already shows the first step.
      controller_->forward(0.0);
    } else if (state_ == Phase::unstable) {
      controller_->stop();
      state_ = Phase::stable;
    }
    if (state_ == Phase::changed && !controller_->isRunning()) state_ = Phase::stable;
    const double t = controller_->value();
    const double curved = curve_ && t > 0 && t < 1 ? curve_->transform(t) : t;
    shown_ = t >= 1 ? end_ : Size::lerp(begin_, end_, curved);
    setSize(constraints_.constrain(shown_));
    child_->boxParentData().offset = alignment_.inscribe(target, size());
  }
  Size computeDryLayout(const BoxConstraints& c) override {
    return child_ ? c.constrain(child_->getDryLayout(c)) : c.smallest();
  }

 private:
  std::shared_ptr<AnimationController> controller_;
  platform::Subscription subscription_;
  CurveRef curve_ = Curves::linear;
  Alignment alignment_ = Alignment::center();
  Clip clip_ = Clip::hardEdge;
  enum class Phase { stable, changed, unstable };
  Phase state_ = Phase::stable;
  bool hasTarget_ = false;
  Size begin_, end_, shown_;
  std::shared_ptr<ClipRectLayer> clipLayer_;
};

class AnimatedSizeBox final : public SingleChildRenderObjectWidget {
 public:
  AnimatedSizeBox(std::shared_ptr<AnimationController> controller, const AnimatedSize::Props& p)
      : controller(std::move(controller)), props(p) {}
  const WidgetRef& child() const override { return props.child; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& context) const override {
    auto r = std::make_unique<RenderAnimatedSize>(controller);
    updateRenderObject(context, *r);
    return r;
  }
  void updateRenderObject(BuildContext& context, RenderObject& ro) const override {
    auto& r = static_cast<RenderAnimatedSize&>(ro);
    r.setCurve(props.curve);
    r.setAlignment(props.alignment.resolve(Directionality::of(context)));
    r.setClipBehavior(props.clipBehavior);
  }
  std::shared_ptr<AnimationController> controller;
  AnimatedSize::Props props;
};

class AnimatedSizeState final : public State<AnimatedSize> {
 public:
  void initState() override {
    controller_ = std::make_shared<AnimationController>(
        tickers_, AnimationController::Options{.duration = widget().props.duration,
                                               .reverseDuration = widget().props.reverseDuration});
  }
  void didUpdateWidget(const AnimatedSize&) override {
    controller_->setDuration(widget().props.duration);
    controller_->setReverseDuration(widget().props.reverseDuration);
  }
  void dispose() override { controller_->dispose(); }
  WidgetRef build(BuildContext&) override {
    return WidgetRef(std::make_shared<AnimatedSizeBox>(controller_, widget().props));
  }

 private:
  StateTickerProvider tickers_{*this};
  std::shared_ptr<AnimationController> controller_;
};

}  // namespace

std::unique_ptr<StateBase> AnimatedSize::createState() const { return std::make_unique<AnimatedSizeState>(); }

}  // namespace tarvik::engine
