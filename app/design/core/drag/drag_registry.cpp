#include "app/design/core/drag/drag_registry.hpp"

#include <cmath>
#include <limits>

namespace tarvik {

CoreDragRegistry::CoreDragRegistry(CoreDragDiagnosticsConfig diagnostics)
    : diagnostics_(std::move(diagnostics)) {}

void CoreDragRegistry::warnOnOwnerChange(const CoreDragIdMap<Owner>& owners, const CoreDragId& id,
                                         Owner owner, const char* kind) const {
  const Owner* existing = owners.find(id);
  if (existing == nullptr || *existing == owner || !diagnostics_.warningSink) return;
  diagnostics_.warningSink(std::string("CoreDragRegistry: two owners registered the ") + kind +
                           " id \"" + toString(id) +
                           "\" \u2014 the later registration wins, so drags that resolve through "
                           "it now reach the second widget. Give each participant a distinct "
                           "CoreDragId.");
}

void CoreDragRegistry::registerItem(const CoreDragId& id, std::any data, Owner owner) {
  warnOnOwnerChange(itemOwners_, id, owner, "item");
  items_ = items_.with(id, std::move(data));
  itemOwners_ = itemOwners_.with(id, owner);
}

void CoreDragRegistry::registerDropZone(const CoreDragId& id, std::any data, Owner owner) {
  warnOnOwnerChange(zoneOwners_, id, owner, "zone");
  zones_ = zones_.with(id, std::move(data));
  zoneOwners_ = zoneOwners_.with(id, owner);
}

void CoreDragRegistry::unregisterItem(const CoreDragId& id) {
  items_ = items_.without(id);
  itemRects_ = itemRects_.without(id);
  itemOwners_ = itemOwners_.without(id);
}

void CoreDragRegistry::unregisterDropZone(const CoreDragId& id) {
  zones_ = zones_.without(id);
  zoneRects_ = zoneRects_.without(id);
  zoneOwners_ = zoneOwners_.without(id);
}

void CoreDragRegistry::measureItem(const CoreDragId& id, CoreDragRect rect) {
  itemRects_ = itemRects_.with(id, rect);
}

void CoreDragRegistry::measureDropZone(const CoreDragId& id, CoreDragRect rect) {
  zoneRects_ = zoneRects_.with(id, rect);
}

void CoreDragRegistry::clear() {
  containerRect_.reset();
  items_ = {};
  zones_ = {};
  itemOwners_ = {};
  zoneOwners_ = {};
  itemRects_ = {};
  zoneRects_ = {};
}

std::optional<CoreDragId> CoreDragCollisions::pointerWithin(const CoreDragCollisionInput& input) {
  const double x = input.pointer.x;
  const double y = input.pointer.y;
  double best = std::numeric_limits<double>::infinity();
  std::optional<CoreDragId> result;
  for (const auto& [id, rect] : input.zoneRects) {
    if (id == input.activeId) continue;
    // Comparisons with NaN are false, so a NaN coordinate never qualifies.
    const bool inside = rect.left <= x && x <= rect.left + rect.width && rect.top <= y &&
                        y <= rect.top + rect.height;
    if (!inside) continue;
    const auto centre = rect.center();
    const double distance = std::hypot(x - centre.x, y - centre.y);
    if (distance < best) {
      best = distance;
      result = id;
    }
  }
  return result;
}

}  // namespace tarvik
