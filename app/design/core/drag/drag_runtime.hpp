#pragma once

#include "app/design/core/drag/drag_registry.hpp"
#include "app/design/core/drag/drag_values.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace tarvik {

/// The callbacks a runtime reports to. Event callbacks run synchronously inside the
/// operation that causes them, after `onStateChanged`, and already see the new state.
struct CoreDragCallbacks {
  std::function<void(const CoreDragStartEvent&)> onStart;
  std::function<void(const CoreDragMoveEvent&)> onMove;
  std::function<void(const CoreDragOverEvent&)> onOver;
  std::function<void(const CoreDragEndEvent&)> onEnd;
  std::function<void(const CoreDragCancelEvent&)> onCancel;
  std::function<void()> onStateChanged;
};

/// The view-free state machine behind every drag and drop: idle → pending (a press on a
/// registered item) → dragging (the first move that satisfies the press's activation
/// constraint) → idle (release, cancel or removal of the item). It reads items and drop
/// zones from the registry on every move. No operation throws; an operation that does not
/// fit the current state is ignored.
class CoreDragRuntime {
 public:
  /// `registry` must outlive the runtime; its owner (the scope controller) holds both.
  CoreDragRuntime(CoreDragRegistry& registry, CoreDragCallbacks callbacks,
                  std::vector<CoreDragModifier> modifiers = {});

  void pointerDown(const CoreDragId& id, CoreDragPoint origin,
                   CoreDragInputKind inputKind = CoreDragInputKind::pointer,
                   CoreDragActivationConstraint activation = {});
  /// The pointer is at `point`; `elapsed` is the time since the press.
  void pointerMove(CoreDragPoint point, CoreDragDuration elapsed = CoreDragDuration::zero());
  void pointerUp();
  void cancel(CoreDragCancelReason reason = CoreDragCancelReason::pointerCancelled);
  /// Cancels the press or drag of `id` with `itemRemoved` when it is the pressed or dragged
  /// item; any other id changes nothing.
  void handleItemRemoved(const CoreDragId& id);

  const CoreDragState& state() const { return state_; }
  std::optional<CoreDragId> activeId() const;
  const CoreDragRegistry& registry() const { return registry_; }
  const std::vector<CoreDragModifier>& modifiers() const { return modifiers_; }

 private:
  void setState(CoreDragState next);
  CoreDragPoint constrain(const CoreDragId& id, CoreDragPoint origin, CoreDragPoint point) const;
  std::optional<CoreDragId> resolveOver(const CoreDragSession& session) const;

  CoreDragRegistry& registry_;
  CoreDragCallbacks callbacks_;
  const std::vector<CoreDragModifier> modifiers_;
  CoreDragState state_ = CoreDragIdle{};
  CoreDragActivationConstraint activation_;
};

}  // namespace tarvik
