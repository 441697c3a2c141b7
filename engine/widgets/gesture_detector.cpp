#include "engine/widgets/gesture_detector.hpp"

#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include <utility>

namespace tarvik::engine {

namespace {

class RawGestureDetectorState final : public State<RawGestureDetector> {
 public:
  void initState() override { sync(); }
  void didUpdateWidget(const RawGestureDetector&) override { sync(); }
  void dispose() override { recognizers_.clear(); }

  WidgetRef build(BuildContext&) override {
    return Listener({.onPointerDown = [this](const PointerEvent& e) { handleDown(e); },
                     .onPointerPanZoomStart = [this](const PointerEvent& e) { handlePanZoom(e); },
                     .behavior = widget().props.behavior,
                     .child = widget().props.child});
  }

 private:
  void sync() {
    // Kept in the given order: the arena gives an undecided pointer to its first member.
    std::vector<std::pair<std::type_index, std::unique_ptr<GestureRecognizer>>> next;
    for (const auto& f : widget().props.gestures) {
      std::unique_ptr<GestureRecognizer> r;
      for (auto& [type, old] : recognizers_)
        if (type == f.type && old) r = std::move(old);
      if (!r) r = f.create();
      if (f.initialize) f.initialize(*r);
      next.emplace_back(f.type, std::move(r));
    }
    recognizers_ = std::move(next);
  }
  void handleDown(const PointerEvent& e) {
    auto& binding = context().binding().gestures();
    for (auto& [type, r] : recognizers_) r->addPointer(e, binding);
  }
  void handlePanZoom(const PointerEvent& e) {
    auto& binding = context().binding().gestures();
    for (auto& [type, r] : recognizers_) r->addPointerPanZoom(e, binding);
  }
  std::vector<std::pair<std::type_index, std::unique_ptr<GestureRecognizer>>> recognizers_;
};

template <class R>
void setDevices(R& r, const std::optional<std::set<PointerDeviceKind>>& devices) {
  r.supportedDevices = devices;
}

}  // namespace

std::unique_ptr<StateBase> RawGestureDetector::createState() const { return std::make_unique<RawGestureDetectorState>(); }

WidgetRef GestureDetector::build(BuildContext&) const {
  const Props& p = props;
  std::vector<GestureRecognizerFactory> gestures;
  const auto& devices = p.supportedDevices;
  if (p.onTapDown || p.onTapUp || p.onTap || p.onTapCancel || p.onSecondaryTapDown || p.onSecondaryTapUp ||
      p.onSecondaryTap || p.onSecondaryTapCancel || p.onTertiaryTapDown || p.onTertiaryTapUp) {
    gestures.push_back(GestureRecognizerFactory::of<TapGestureRecognizer>([p, devices](TapGestureRecognizer& r) {
      setDevices(r, devices);
      r.onTapDown = p.onTapDown;
      r.onTapUp = p.onTapUp;
      r.onTap = p.onTap;
      r.onTapCancel = p.onTapCancel;
      r.onSecondaryTapDown = p.onSecondaryTapDown;
      r.onSecondaryTapUp = p.onSecondaryTapUp;
      r.onSecondaryTap = p.onSecondaryTap;
      r.onSecondaryTapCancel = p.onSecondaryTapCancel;
      r.onTertiaryTapDown = p.onTertiaryTapDown;
      r.onTertiaryTapUp = p.onTertiaryTapUp;
    }));
  }
  if (p.onDoubleTap || p.onDoubleTapDown || p.onDoubleTapCancel) {
    gestures.push_back(GestureRecognizerFactory::of<DoubleTapGestureRecognizer>([p, devices](DoubleTapGestureRecognizer& r) {
      setDevices(r, devices);
      r.onDoubleTapDown = p.onDoubleTapDown;
      r.onDoubleTap = p.onDoubleTap;
      r.onDoubleTapCancel = p.onDoubleTapCancel;
    }));
  }
  if (p.onLongPress || p.onLongPressStart || p.onLongPressMoveUpdate || p.onLongPressEnd || p.onLongPressUp) {
    gestures.push_back(GestureRecognizerFactory::of<LongPressGestureRecognizer>([p, devices](LongPressGestureRecognizer& r) {
      setDevices(r, devices);
      r.onLongPress = p.onLongPress;
      r.onLongPressStart = p.onLongPressStart;
      r.onLongPressMoveUpdate = p.onLongPressMoveUpdate;
      r.onLongPressEnd = p.onLongPressEnd;
      r.onLongPressUp = p.onLongPressUp;
    }));
  }
  if (p.onVerticalDragDown || p.onVerticalDragStart || p.onVerticalDragUpdate || p.onVerticalDragEnd ||
      p.onVerticalDragCancel) {
    gestures.push_back(GestureRecognizerFactory::of<VerticalDragGestureRecognizer>([p, devices](VerticalDragGestureRecognizer& r) {
      setDevices(r, devices);
      r.onDown = p.onVerticalDragDown;
      r.onStart = p.onVerticalDragStart;
      r.onUpdate = p.onVerticalDragUpdate;
      r.onEnd = p.onVerticalDragEnd;
      r.onCancel = p.onVerticalDragCancel;
    }));
  }
  if (p.onHorizontalDragDown || p.onHorizontalDragStart || p.onHorizontalDragUpdate || p.onHorizontalDragEnd ||
      p.onHorizontalDragCancel) {
    gestures.push_back(GestureRecognizerFactory::of<HorizontalDragGestureRecognizer>(
        [p, devices](HorizontalDragGestureRecognizer& r) {
          setDevices(r, devices);
          r.onDown = p.onHorizontalDragDown;
          r.onStart = p.onHorizontalDragStart;
          r.onUpdate = p.onHorizontalDragUpdate;
          r.onEnd = p.onHorizontalDragEnd;
          r.onCancel = p.onHorizontalDragCancel;
        }));
  }
  if (p.onPanDown || p.onPanStart || p.onPanUpdate || p.onPanEnd || p.onPanCancel) {
    gestures.push_back(GestureRecognizerFactory::of<PanGestureRecognizer>([p, devices](PanGestureRecognizer& r) {
      setDevices(r, devices);
      r.onDown = p.onPanDown;
      r.onStart = p.onPanStart;
      r.onUpdate = p.onPanUpdate;
      r.onEnd = p.onPanEnd;
      r.onCancel = p.onPanCancel;
    }));
  }
  if (p.onScaleStart || p.onScaleUpdate || p.onScaleEnd) {
    gestures.push_back(GestureRecognizerFactory::of<ScaleGestureRecognizer>([p, devices](ScaleGestureRecognizer& r) {
      setDevices(r, devices);
      r.onStart = p.onScaleStart;
      r.onUpdate = p.onScaleUpdate;
      r.onEnd = p.onScaleEnd;
    }));
  }
  const HitTestBehavior behavior =
      p.behavior.value_or(p.child ? HitTestBehavior::deferToChild : HitTestBehavior::translucent);
  WidgetRef detector = RawGestureDetector({.gestures = std::move(gestures), .behavior = behavior, .child = p.child});
  if (p.excludeFromSemantics || (!p.onTap && !p.onLongPress)) return detector;
  // Assistive technology can tap and long-press what the pointer can.
  SemanticsActionHandlers actions;
  if (p.onTap) actions[SemanticsAction::tap] = p.onTap;
  if (p.onLongPress) actions[SemanticsAction::longPress] = p.onLongPress;
  return Semantics({.actions = std::move(actions), .mergeOnly = true, .child = detector});
}

}  // namespace tarvik::engine
