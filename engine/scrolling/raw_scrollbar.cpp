#include "engine/scrolling/raw_scrollbar.hpp"

#include "engine/animation/animation_controller.hpp"
#include "engine/gestures/gesture_binding.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

#include <algorithm>

namespace tarvik::engine {

int scrollNotificationDepth(const ScrollNotification& n, const Element& listener) {
  const Element* from = n.origin ? n.origin : n.context;
  if (!from) return 0;
  int depth = 0;
  bool reached = false;
  // Viewports are counted rather than scrollables: a listener that a scroll behaviour put
  // between an outer scrollable and its viewport is outside that viewport.
  from->visitAncestorElements([&](Element& e) {
    if (&e == &listener) {
      reached = true;
      return false;
    }
    if (auto* r = dynamic_cast<const RenderObjectElement*>(&e); r && dynamic_cast<const RenderViewportBase*>(r->renderObject()))
      ++depth;
    return true;
  });
  return reached ? depth : 0;
}

namespace {

struct ThumbGeometry {
  Rect track{};
  Rect thumb{};
  bool visible = false;
};

ThumbGeometry geometryFor(const RawScrollbar::Props& p, Axis axis, const ScrollMetrics& m, Size size) {
  ThumbGeometry g;
  const double extent = m.maxScrollExtent - m.minScrollExtent;
  if (!(extent > 0) || m.viewportDimension <= 0) return g;
  const bool vertical = axis == Axis::vertical;
  const double lead = (vertical ? p.padding.top : p.padding.left) + p.mainAxisMargin;
  const double trail = (vertical ? p.padding.bottom : p.padding.right) + p.mainAxisMargin;
  const double trackLength = (vertical ? size.height : size.width) - lead - trail;
  if (trackLength <= 0) return g;
  const double fraction = m.viewportDimension / (extent + m.viewportDimension);
  const double thumbLength = std::clamp(trackLength * fraction, std::min(p.minThumbLength, trackLength), trackLength);
  const double progress = std::clamp((m.pixels - m.minScrollExtent) / extent, 0.0, 1.0);
  const double thumbStart = lead + (trackLength - thumbLength) * progress;
  const double cross = vertical ? size.width - p.padding.right - p.crossAxisMargin - p.thickness
                                : size.height - p.padding.bottom - p.crossAxisMargin - p.thickness;
  if (vertical) {
    g.track = Rect::fromLTWH(cross, lead, p.thickness, trackLength);
    g.thumb = Rect::fromLTWH(cross, thumbStart, p.thickness, thumbLength);
  } else {
    g.track = Rect::fromLTWH(lead, cross, trackLength, p.thickness);
    g.thumb = Rect::fromLTWH(thumbStart, cross, thumbLength, p.thickness);
  }
  g.visible = true;
  return g;
}

class ScrollbarPainter final : public CustomPainter {
 public:
  ScrollbarPainter(RawScrollbar::Props props, Axis axis, ScrollMetrics metrics, double opacity)
      : props_(std::move(props)), axis_(axis), metrics_(metrics), opacity_(opacity) {}
  void paint(Canvas& canvas, Size size) const override {
    if (opacity_ <= 0) return;
    const ThumbGeometry g = geometryFor(props_, axis_, metrics_, size);
    if (!g.visible) return;
    if (props_.trackColor.alpha() > 0) {
      Paint track;
      track.color = props_.trackColor.withOpacity(props_.trackColor.opacity() * opacity_);
      canvas.drawRect(g.track, track);
    }
    Paint thumb;
    thumb.color = props_.thumbColor.withOpacity(props_.thumbColor.opacity() * opacity_);
    canvas.drawRRect(RRect::fromRectAndRadius(g.thumb, props_.radius), thumb);
  }
  bool shouldRepaint(const CustomPainter& old) const override {
    auto& o = static_cast<const ScrollbarPainter&>(old);
    return !(o.metrics_ == metrics_) || o.opacity_ != opacity_ || o.axis_ != axis_ ||
           !(o.props_.thumbColor == props_.thumbColor) || o.props_.thickness != props_.thickness ||
           !(o.props_.radius == props_.radius) || o.props_.crossAxisMargin != props_.crossAxisMargin;
  }
  std::optional<bool> hitTest(Offset) const override { return false; }

 private:
  RawScrollbar::Props props_;
  Axis axis_;
  ScrollMetrics metrics_;
  double opacity_;
};

class RawScrollbarState final : public State<RawScrollbar> {
 public:
  void initState() override {
    fade_ = std::make_shared<AnimationController>(
        ticker_, AnimationController::Options{.value = widget().props.thumbVisibility ? 1.0 : 0.0,
                                              .duration = widget().props.fadeDuration});
    fadeListening_ = fade_->addListener([this] {
      if (mounted()) setState();
    });
  }
  void didUpdateWidget(const RawScrollbar&) override {
    fade_->setDuration(widget().props.fadeDuration);
    if (widget().props.thumbVisibility) fade_->setValue(1);
  }
  void dispose() override {
    fadeTimer_ = {};
    fadeListening_ = {};
    fade_->dispose();
  }

  WidgetRef build(BuildContext&) override {
    const auto& p = widget().props;
    WidgetRef painted = CustomPaint({.foregroundPainter = std::make_shared<ScrollbarPainter>(p, axis_, metrics_, fade_->value()),
                                     .child = p.child});
    WidgetRef withInput = painted;
    if (p.interactive) {
      withInput = Listener({.onPointerDown = [this](const PointerEvent& e) { handleDown(e); },
                            .onPointerMove = [this](const PointerEvent& e) { handleMove(e); },
                            .onPointerUp = [this](const PointerEvent&) { endDrag(); },
                            .onPointerCancel = [this](const PointerEvent&) { endDrag(); },
                            .behavior = HitTestBehavior::translucent,
                            .child = MouseRegion({.onEnter = [this](const PointerEvent& e) { setHovering(overBar(e.localPosition)); },
                                                  .onExit = [this](const PointerEvent&) { setHovering(false); },
                                                  .onHover = [this](const PointerEvent& e) { setHovering(overBar(e.localPosition)); },
                                                  .opaque = false,
                                                  .child = painted})});
    }
    return NotificationListener<ScrollNotification>({.onNotification = [this](const ScrollNotification& n) {
                                                       handleNotification(n);
                                                       return false;
                                                     },
                                                     .child = withInput});
  }

 private:
  ScrollPosition* position() const {
    if (widget().props.controller && widget().props.controller->hasClients()) return &widget().props.controller->position();
    if (tracked_ && isBelow(tracked_))
      if (auto* se = dynamic_cast<StatefulElement*>(tracked_))
        if (auto* s = dynamic_cast<ScrollableState*>(&se->state())) return &s->position();
    return nullptr;
  }
  /// Whether `e` is (still) an element below this one; the tracked scrollable may have
  /// gone since its last notification.
  bool isBelow(const Element* e) const {
    bool found = false;
    std::function<void(Element&)> visit = [&](Element& c) {
      if (found) return;
      if (&c == e) {
        found = true;
        return;
      }
      c.visitChildren(visit);
    };
    context().visitChildren(visit);
    return found;
  }
  Size size() const {
    auto* box = dynamic_cast<RenderBox*>(context().findRenderObject());
    return box && box->hasSize() ? box->size() : Size{};
  }
  ThumbGeometry geometry() const { return geometryFor(widget().props, axis_, metrics_, size()); }
  bool overBar(Offset local) const {
    const ThumbGeometry g = geometry();
    return g.visible && g.track.inflate(2).contains(local);
  }

  void handleNotification(const ScrollNotification& n) {
    const int depth = scrollNotificationDepth(n, context());
    const auto& pred = widget().props.notificationPredicate;
    if (pred ? !pred(n, depth) : depth != 0) return;
    tracked_ = n.context;
    const bool changed = !(n.metrics == metrics_) || n.axis != axis_;
    metrics_ = n.metrics;
    axis_ = n.axis;
    if (n.kind == ScrollEventKind::update || n.kind == ScrollEventKind::start) show();
    if (n.kind == ScrollEventKind::end) scheduleFade();
    // Notifications may come during layout; the bar repaints in the next frame. A hidden
    // bar paints nothing whatever the metrics, so it waits until it shows: the fade's
    // first step rebuilds it with the metrics of that moment.
    if (changed && mounted() && (fade_->value() > 0 || fade_->isRunning())) setState();
  }

  void show() {
    fadeTimer_ = {};
    if (fade_->value() < 1 && !fade_->isRunning()) fade_->forward();
  }

  void scheduleFade() {
    if (widget().props.thumbVisibility || hovering_ || dragging_) return;
    auto alive = weak_.weak();
    fadeTimer_ = context().binding().gestures().clock().callAfter(widget().props.timeToFade, [this, alive] {
      if (!alive || !mounted()) return;
      fadeTimer_.release();
      if (!hovering_ && !dragging_ && !widget().props.thumbVisibility) fade_->reverse();
    });
  }

  void setHovering(bool h) {
    if (h == hovering_) return;
    hovering_ = h;
    if (widget().props.onHoverChanged) widget().props.onHoverChanged(h);
    if (h)
      show();
    else
      scheduleFade();
  }

  void handleDown(const PointerEvent& e) {
    if (e.buttons != kPrimaryButton) return;
    const ThumbGeometry g = geometry();
    ScrollPosition* pos = position();
    if (!g.visible || !pos || fade_->value() <= 0) return;
    const Offset local = e.localPosition;
    if (g.thumb.inflate(2).contains(local)) {
      dragging_ = true;
      dragFrom_ = axis_ == Axis::vertical ? local.dy : local.dx;
      dragPixels_ = pos->pixels();
      if (widget().props.onThumbPressChanged) widget().props.onThumbPressChanged(true);
      show();
      return;
    }
    if (g.track.inflate(2).contains(local)) {
      // A press on the track pages towards it.
      const double at = axis_ == Axis::vertical ? local.dy : local.dx;
      const double thumbStart = axis_ == Axis::vertical ? g.thumb.top : g.thumb.left;
      const double page = pos->viewportDimension() * 0.8;
      pos->animateTo(pos->pixels() + (at < thumbStart ? -page : page), std::chrono::milliseconds(100));
    }
  }

  void handleMove(const PointerEvent& e) {
    if (!dragging_) return;
    ScrollPosition* pos = position();
    const ThumbGeometry g = geometry();
    if (!pos || !g.visible) return;
    const double trackLength = axis_ == Axis::vertical ? g.track.height() : g.track.width();
    const double thumbLength = axis_ == Axis::vertical ? g.thumb.height() : g.thumb.width();
    const double room = trackLength - thumbLength;
    if (room <= 0) return;
    const double at = axis_ == Axis::vertical ? e.localPosition.dy : e.localPosition.dx;
    const double extent = pos->maxScrollExtent() - pos->minScrollExtent();
    pos->jumpTo(dragPixels_ + (at - dragFrom_) * extent / room);
  }

  void endDrag() {
    if (!dragging_) return;
    dragging_ = false;
    if (widget().props.onThumbPressChanged) widget().props.onThumbPressChanged(false);
    scheduleFade();
  }

  StateTickerProvider ticker_{*this};
  std::shared_ptr<AnimationController> fade_;
  Subscription fadeListening_;
  Subscription fadeTimer_;
  ScrollMetrics metrics_{};
  Axis axis_ = Axis::vertical;
  Element* tracked_ = nullptr;
  bool hovering_ = false;
  bool dragging_ = false;
  double dragFrom_ = 0;
  double dragPixels_ = 0;
  platform::WeakPtrFactory<RawScrollbarState> weak_{this};
};

}  // namespace

std::unique_ptr<StateBase> RawScrollbar::createState() const { return std::make_unique<RawScrollbarState>(); }

}  // namespace tarvik::engine
