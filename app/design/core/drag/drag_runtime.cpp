#include "app/design/core/drag/drag_runtime.hpp"

namespace tarvik {

CoreDragRuntime::CoreDragRuntime(CoreDragRegistry& registry, CoreDragCallbacks callbacks,
                                 std::vector<CoreDragModifier> modifiers)
    : registry_(registry), callbacks_(std::move(callbacks)), modifiers_(std::move(modifiers)) {}

std::optional<CoreDragId> CoreDragRuntime::activeId() const {
  if (const auto* dragging = std::get_if<CoreDragging>(&state_)) return dragging->session.activeId;
  return std::nullopt;
}

void CoreDragRuntime::setState(CoreDragState next) {
  if (next == state_) return;
  state_ = std::move(next);
  if (callbacks_.onStateChanged) callbacks_.onStateChanged();
}

CoreDragPoint CoreDragRuntime::constrain(const CoreDragId& id, CoreDragPoint origin,
                                         CoreDragPoint point) const {
  if (modifiers_.empty()) return point;
  CoreDragModifierInput input;
  input.offset = {point.x - origin.x, point.y - origin.y};
  if (const auto* rect = registry_.itemRects().find(id)) input.itemRect = *rect;
  input.containerRect = registry_.containerRect();
  const auto offset = CoreDragModifiers::apply(modifiers_, input);
  return origin.translate(offset.dx, offset.dy);
}

std::optional<CoreDragId> CoreDragRuntime::resolveOver(const CoreDragSession& session) const {
  return CoreDragCollisions::pointerWithin({session.activeId, session.pointer, registry_.dropZoneRects()});
}

void CoreDragRuntime::pointerDown(const CoreDragId& id, CoreDragPoint origin,
                                  CoreDragInputKind inputKind,
                                  CoreDragActivationConstraint activation) {
  if (!std::holds_alternative<CoreDragIdle>(state_) || !registry_.hasItem(id)) return;
  activation_ = activation;
  setState(CoreDragPending{id, origin, inputKind});
}

void CoreDragRuntime::pointerMove(CoreDragPoint point, CoreDragDuration elapsed) {
  if (const auto* pending = std::get_if<CoreDragPending>(&state_)) {
    if (!activation_.isSatisfiedBy(point, elapsed, pending->origin)) return;
    const auto pointer = constrain(pending->pendingId, pending->origin, point);
    const CoreDragSession session{pending->pendingId, pending->origin, pointer, pending->inputKind};
    const auto over = resolveOver(session);
    setState(CoreDragging{session, over});
    if (callbacks_.onStart) callbacks_.onStart(CoreDragStartEvent{session});
    if (over && callbacks_.onOver) callbacks_.onOver(CoreDragOverEvent{session, over});
    if (callbacks_.onMove) callbacks_.onMove(CoreDragMoveEvent{session, over});
    return;
  }
  if (const auto* dragging = std::get_if<CoreDragging>(&state_)) {
    const auto previousOver = dragging->overId;
    const auto& current = dragging->session;
    const auto session =
        current.movedTo(constrain(current.activeId, current.origin, point));
    const auto over = resolveOver(session);
    setState(CoreDragging{session, over});
    if (over != previousOver && callbacks_.onOver) callbacks_.onOver(CoreDragOverEvent{session, over});
    if (callbacks_.onMove) callbacks_.onMove(CoreDragMoveEvent{session, over});
  }
}

void CoreDragRuntime::pointerUp() {
  if (std::holds_alternative<CoreDragPending>(state_)) {
    setState(CoreDragIdle{});
    return;
  }
  if (const auto* dragging = std::get_if<CoreDragging>(&state_)) {
    const CoreDragEndEvent event{dragging->session, dragging->overId};
    setState(CoreDragIdle{});
    if (callbacks_.onEnd) callbacks_.onEnd(event);
  }
}

void CoreDragRuntime::cancel(CoreDragCancelReason reason) {
  if (std::holds_alternative<CoreDragPending>(state_)) {
    setState(CoreDragIdle{});
    return;
  }
  if (const auto* dragging = std::get_if<CoreDragging>(&state_)) {
    const CoreDragCancelEvent event{dragging->session, reason};
    setState(CoreDragIdle{});
    if (callbacks_.onCancel) callbacks_.onCancel(event);
  }
}

void CoreDragRuntime::handleItemRemoved(const CoreDragId& id) {
  const bool pressed = std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, CoreDragPending>) return s.pendingId == id;
        if constexpr (std::is_same_v<S, CoreDragging>) return s.session.activeId == id;
        return false;
      },
      state_);
  if (pressed) cancel(CoreDragCancelReason::itemRemoved);
}

}  // namespace tarvik
