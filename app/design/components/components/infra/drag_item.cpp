#include "app/design/components/components/infra/drag_item.hpp"

#include "app/design/components/components/infra/drag_scope.hpp"

#include "engine/focus/focus_node.hpp"
#include "engine/gestures/drag.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/services/key_event.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

namespace tarvik::kit {

namespace drag_item_detail {

using engine::KeyEventResult;
using engine::LogicalKeyboardKey;

/// A pan that only starts once a scope can take the press. The slop of the device kind
/// keeps a click from becoming a drag; the runtime's own constraint is zero.
class DragItemPanRecognizer final : public engine::DragGestureRecognizer {
 public:
  std::function<bool()> grabAllowed{};

 protected:
  bool isPointerAllowed(const engine::PointerEvent& event) const override {
    if (grabAllowed && !grabAllowed()) return false;
    return DragGestureRecognizer::isPointerAllowed(event);
  }
  bool hasSufficientDistance(engine::Offset moved, engine::PointerDeviceKind kind) const override {
    return moved.distance() > engine::panSlopFor(kind);
  }
  engine::Offset project(engine::Offset delta) const override { return delta; }
  std::optional<double> primaryValue(engine::Offset) const override { return std::nullopt; }
};

/// Every pointer kind except the trackpad, whose drags are scrolling gestures.
const std::set<engine::PointerDeviceKind> kDragDevices = {
    engine::PointerDeviceKind::mouse, engine::PointerDeviceKind::touch, engine::PointerDeviceKind::stylus,
    engine::PointerDeviceKind::invertedStylus, engine::PointerDeviceKind::unknown};

std::optional<CoreDragOffset> keyboardStepFor(const LogicalKeyboardKey& key, double step) {
  if (key == LogicalKeyboardKey::arrowLeft) return CoreDragOffset{-step, 0};
  if (key == LogicalKeyboardKey::arrowRight) return CoreDragOffset{step, 0};
  if (key == LogicalKeyboardKey::arrowUp) return CoreDragOffset{0, -step};
  if (key == LogicalKeyboardKey::arrowDown) return CoreDragOffset{0, step};
  return std::nullopt;
}

class DragItemState final : public engine::State<DragItem> {
 public:
  void didChangeDependencies() override {
    DragScopeController* found = DragScope::maybeOf(context());
    if (found != controller_) {
      if (controller_) controller_->unregisterItem(widget().props.id, this);
      controller_ = found;
    }
    registerWithController();
    scheduleMeasurement();
  }

  void didUpdateWidget(const DragItem& old) override {
    if (!(old.props.id == widget().props.id) && controller_) controller_->unregisterItem(old.props.id, this);
    registerWithController();
    scheduleMeasurement();
  }

  void dispose() override {
    if (controller_) controller_->unregisterItem(widget().props.id, this);
    controller_ = nullptr;
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    controller_ = DragScope::maybeOf(context);
    scheduleMeasurement();
    const DragItem::Props& p = widget().props;
    auto weak = weak_.weak();
    engine::GestureRecognizerFactory pan{
        typeid(DragItemPanRecognizer), [] { return std::make_unique<DragItemPanRecognizer>(); },
        [weak](engine::GestureRecognizer& r) {
          auto& recognizer = static_cast<DragItemPanRecognizer&>(r);
          recognizer.supportedDevices = kDragDevices;
          recognizer.grabAllowed = [weak] { return weak && weak->controller_ != nullptr; };
          recognizer.onDown = [weak](const engine::DragDownDetails& d) {
            if (weak) weak->handlePointerDown(d.position.global);
          };
          recognizer.onUpdate = [weak](const engine::DragUpdateDetails& d) {
            if (weak) weak->handlePointerUpdate(d.position.global);
          };
          recognizer.onEnd = [weak](const engine::DragEndDetails&) {
            if (weak && weak->controller_) weak->controller_->runtime().pointerUp();
          };
          recognizer.onCancel = [weak] {
            if (weak && weak->controller_) weak->controller_->runtime().cancel();
          };
        }};
    return engine::KeyedSubtree(
        {.key = childKey_,
         .child = engine::Semantics(
             {.properties = {.label = p.semanticLabel, .enabled = true},
              .child = engine::Focus(
                  {.focusNode = &focusNode_,
                   .autofocus = false,
                   .onKeyEvent = [weak](engine::FocusNode&, const engine::KeyEvent& event) {
                     return weak ? weak->handleKey(event) : KeyEventResult::ignored;
                   },
                   .canRequestFocus = true,
                   .skipTraversal = false,
                   .includeSemantics = true,
                   .child = engine::MouseRegion(
                       {.cursor = engine::SystemMouseCursors::grab,
                        .opaque = true,
                        .child = engine::Listener(
                            {.onPointerCancel =
                                 [weak](const engine::PointerEvent&) {
                                   if (weak && weak->controller_) weak->controller_->runtime().cancel();
                                 },
                             .behavior = engine::HitTestBehavior::deferToChild,
                             .child = engine::RawGestureDetector({.gestures = {std::move(pan)},
                                                                  .child = p.child})})})})})});
  }

 private:
  void registerWithController() {
    if (!controller_) return;
    const DragItem::Props& p = widget().props;
    controller_->registerItem(p.id, DragItemCallbacks{.onDragEnd = p.onDragEnd}, p.data, this);
  }

  platform::TimePoint now() { return context().binding().scheduler().clock().now(); }

  void handlePointerDown(engine::Offset global) {
    pressedAt_ = now();
    if (!controller_) return;
    controller_->runtime().pointerDown(widget().props.id, scopePoint(global), CoreDragInputKind::pointer,
                                       widget().props.activation);
  }

  void handlePointerUpdate(engine::Offset global) {
    if (!controller_) return;
    const auto elapsed = std::chrono::duration_cast<CoreDragDuration>(now() - pressedAt_);
    controller_->runtime().pointerMove(scopePoint(global), elapsed);
  }

  CoreDragPoint scopePoint(engine::Offset global) {
    engine::RenderBox* scope = DragScope::renderBoxOf(context());
    const engine::Offset local = scope && scope->attached() ? scope->globalToLocal(global) : global;
    return {local.dx, local.dy};
  }

  KeyEventResult handleKey(const engine::KeyEvent& event) {
    if (!event.isDownOrRepeat() || !controller_) return KeyEventResult::ignored;
    CoreDragRuntime& runtime = controller_->runtime();
    const bool active = runtime.activeId() == widget().props.id;
    const LogicalKeyboardKey& key = event.logicalKey;
    if (key == LogicalKeyboardKey::space || key == LogicalKeyboardKey::enter) {
      if (!active) return startKeyboardDrag() ? KeyEventResult::handled : KeyEventResult::ignored;
      runtime.pointerUp();
      keyboardPointer_.reset();
      return KeyEventResult::handled;
    }
    if (!active) return KeyEventResult::ignored;
    if (key == LogicalKeyboardKey::escape) {
      runtime.cancel(CoreDragCancelReason::dismissed);
      keyboardPointer_.reset();
      return KeyEventResult::handled;
    }
    const std::optional<CoreDragOffset> step = keyboardStepFor(key, widget().props.keyboardStep);
    if (!step) return KeyEventResult::ignored;
    const std::optional<CoreDragSession> session = controller_->session();
    std::optional<CoreDragPoint> base = keyboardPointer_;
    if (base && session && sessionAfterKey_ && !(session->pointer == *sessionAfterKey_)) {
      // The scope scrolled the content (and the drag with it) since the last key: the
      // keyboard pointer travels with the content too.
      base = base->translate(session->pointer.x - sessionAfterKey_->x, session->pointer.y - sessionAfterKey_->y);
    }
    if (!base) {
      if (!session) return KeyEventResult::ignored;
      base = session->pointer;
    }
    keyboardPointer_ = base->translate(step->dx, step->dy);
    runtime.pointerMove(*keyboardPointer_);
    rememberSessionPointer();
    return KeyEventResult::handled;
  }

  bool startKeyboardDrag() {
    const CoreDragId& id = widget().props.id;
    std::optional<CoreDragRect> rect;
    if (const CoreDragRect* known = controller_->registry().itemRects().find(id)) rect = *known;
    if (!rect) rect = measuredRect();
    if (!rect) return false;
    const CoreDragPoint center = rect->center();
    keyboardPointer_ = center;
    CoreDragRuntime& runtime = controller_->runtime();
    runtime.pointerDown(id, center, CoreDragInputKind::keyboard);
    runtime.pointerMove(center);
    rememberSessionPointer();
    return runtime.activeId() == id;
  }

  void rememberSessionPointer() {
    const std::optional<CoreDragSession> session = controller_->session();
    sessionAfterKey_ = session ? std::optional(session->pointer) : std::nullopt;
  }

  void scheduleMeasurement() {
    if (measureScheduled_) return;
    measureScheduled_ = true;
    context().binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
      if (DragItemState* self = weak.get()) self->measure();
    });
  }

  /// The child's rectangle in scope coordinates, when both boxes are laid out.
  std::optional<CoreDragRect> measuredRect() {
    engine::Element* child = childKey_.currentContext();
    return rectInScope(child ? dynamic_cast<engine::RenderBox*>(child->findRenderObject()) : nullptr,
                       DragScope::renderBoxOf(context()));
  }

  void measure() {
    measureScheduled_ = false;
    if (!mounted() || !controller_ || controller_->activeId() == widget().props.id) return;
    if (const std::optional<CoreDragRect> rect = measuredRect()) controller_->registry().measureItem(widget().props.id, *rect);
  }

  engine::GlobalKey childKey_{"DragItem"};
  engine::FocusNode focusNode_{"DragItem"};
  DragScopeController* controller_ = nullptr;
  platform::TimePoint pressedAt_{};
  std::optional<CoreDragPoint> keyboardPointer_;
  /// The session's pointer right after this item's last keyboard move.
  std::optional<CoreDragPoint> sessionAfterKey_;
  bool measureScheduled_ = false;
  platform::WeakPtrFactory<DragItemState> weak_{this};
};

}  // namespace drag_item_detail

std::unique_ptr<engine::StateBase> DragItem::createState() const {
  return std::make_unique<drag_item_detail::DragItemState>();
}

}  // namespace tarvik::kit
