#pragma once

#include "engine/services/pointer_event.hpp"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tarvik::engine {

/// Routes the events of a pointer to the recognizers tracking it. Routes added or
/// removed while an event is routed take effect for the next event.
class PointerRouter {
 public:
  using Route = std::function<void(const PointerEvent&)>;
  /// Adds a route for `pointer` owned by `owner` (one route per owner and pointer).
  void addRoute(int pointer, const void* owner, Route route);
  void removeRoute(int pointer, const void* owner);
  /// Routes that see every pointer's events (after the per-pointer routes).
  void addGlobalRoute(const void* owner, Route route);
  void removeGlobalRoute(const void* owner);
  void route(const PointerEvent& event);
  bool hasRoutes(int pointer) const;

 private:
  struct Entry {
    const void* owner = nullptr;
    Route route;
    // Set when the route is removed, so that a routing pass under way skips it.
    bool removed = false;
  };
  using Entries = std::vector<std::shared_ptr<Entry>>;
  static void put(Entries& entries, const void* owner, Route route);
  static bool drop(Entries& entries, const void* owner);
  std::map<int, Entries> routes_;
  Entries global_;
};

}  // namespace tarvik::engine
