#pragma once

#include "app/design/core/drag/drag_auto_scroll.hpp"
#include "app/design/core/drag/drag_registry.hpp"
#include "app/design/core/drag/drag_runtime.hpp"
#include "app/design/core/drag/drag_values.hpp"

#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/weak_ptr.hpp"

#include <any>
#include <functional>
#include <optional>

namespace tarvik::engine {
class LayerLink;
class RenderBox;
class Scheduler;
}  // namespace tarvik::engine

namespace tarvik::kit {

/// What one draggable item wants to hear about its own drags.
struct DragItemCallbacks {
  std::function<void(const CoreDragStartEvent&)> onDragStart{};
  std::function<void(const CoreDragMoveEvent&)> onDragMove{};
  std::function<void(const CoreDragEndEvent&)> onDragEnd{};
  std::function<void(const CoreDragCancelEvent&)> onDragCancel{};
};

/// The brain of one drag-and-drop area: owns the drag runtime and its registry, routes
/// the runtime's events to the callbacks of the dragged item, drives the announcements of
/// picking up, entering a target, dropping and cancelling, and tells its listeners about
/// every state change.
///
/// The caller creates and disposes it; a `DragScope` shows it. Listeners are told at once
/// outside a frame, and at the end of the frame for changes made while one is drawn (a
/// change during a build is never seen in that build).
class DragScopeController final : public engine::ChangeNotifier {
 public:
  using Owner = CoreDragRegistry::Owner;

  DragScopeController();
  ~DragScopeController() override;

  /// Registers (or refreshes) an item; a later owner of the same id replaces the earlier.
  void registerItem(const CoreDragId& id, DragItemCallbacks callbacks, std::any data, Owner owner);
  /// Removes an item registered by `owner`; ignored when a newer owner holds the id. A
  /// press or drag of the item is cancelled with `itemRemoved` first.
  void unregisterItem(const CoreDragId& id, Owner owner);
  /// The running drag and whether it is over `zoneId`; the default details when idle.
  CoreDropZoneDetails detailsForZone(const CoreDragId& zoneId) const;

  const CoreDragState& state() const { return runtime_.state(); }
  std::optional<CoreDragSession> session() const;
  std::optional<CoreDragId> overId() const;
  std::optional<CoreDragId> activeId() const { return runtime_.activeId(); }
  CoreDragRegistry& registry() { return registry_; }
  const CoreDragRegistry& registry() const { return registry_; }
  /// Where the drag items feed presses, moves and releases (scope coordinates).
  CoreDragRuntime& runtime() { return runtime_; }

  /// Cancels a running drag (`pointerCancelled`, announced), forgets every registration
  /// and drops the listeners.
  void dispose() override;

  CoreDragAutoScrollConfig autoScroll{.threshold = 48, .maxVelocity = 900};
  /// Speaks an announcement; set by the scope view that shows the controller.
  std::function<void(CoreDragAnnouncement)> announcer{};
  /// The frame scheduler of the tree the scope lives in, set by the scope view; without
  /// one listeners are always told at once.
  engine::Scheduler* frameScheduler = nullptr;

 private:
  void announce(CoreDragAnnouncement announcement) const;
  const DragItemCallbacks* callbacksFor(const CoreDragSession& session) const;
  void handleStateChanged();

  CoreDragRegistry registry_;
  CoreDragRuntime runtime_;
  CoreDragIdMap<DragItemCallbacks> callbacks_;
  CoreDragIdMap<Owner> owners_;
  std::optional<CoreDragId> lastOverId_;
  platform::WeakPtrFactory<DragScopeController> weak_{this};
};

/// Turns its subtree into one drag-and-drop area run by `controller`: publishes the
/// controller, its own box, a layer link and the drag state to the items, drop zones and
/// drag overlay below; measures itself after each frame; speaks the controller's
/// announcements (where the platform supports them, in the kit's language); and scrolls
/// the enclosing scrollable while a drag is held near its edge.
class DragScope final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    DragScopeController* controller = nullptr;
    engine::WidgetRef child{};
  };
  explicit DragScope(Props p);
  std::unique_ptr<engine::StateBase> createState() const override;

  /// The nearest controller; the caller rebuilds whenever the drag state changes.
  static DragScopeController* maybeOf(engine::BuildContext& context);
  /// The scope's render box, without a dependency.
  static engine::RenderBox* renderBoxOf(engine::BuildContext& context);
  /// The scope's layer link, without a dependency.
  static engine::LayerLink* layerLinkOf(engine::BuildContext& context);

  Props props;
};

/// The rectangle of `box` in the coordinates of `scope` (origin and size), or none while
/// either box is missing, detached or not laid out.
std::optional<CoreDragRect> rectInScope(const engine::RenderBox* box, const engine::RenderBox* scope);

}  // namespace tarvik::kit
