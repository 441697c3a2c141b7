#include "engine/gestures/pointer_router.hpp"

#include "platform/base/log.hpp"

#include <vector>

namespace tarvik::engine {

void PointerRouter::put(Entries& entries, const void* owner, Route route) {
  drop(entries, owner);
  entries.push_back(std::make_shared<Entry>(Entry{owner, std::move(route)}));
}

bool PointerRouter::drop(Entries& entries, const void* owner) {
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if ((*it)->owner != owner) continue;
    (*it)->removed = true;
    entries.erase(it);
    return true;
  }
  return false;
}

void PointerRouter::addRoute(int pointer, const void* owner, Route route) { put(routes_[pointer], owner, std::move(route)); }

void PointerRouter::removeRoute(int pointer, const void* owner) {
  auto it = routes_.find(pointer);
  if (it == routes_.end()) return;
  drop(it->second, owner);
  if (it->second.empty()) routes_.erase(it);
}

void PointerRouter::addGlobalRoute(const void* owner, Route route) { put(global_, owner, std::move(route)); }

void PointerRouter::removeGlobalRoute(const void* owner) { drop(global_, owner); }

bool PointerRouter::hasRoutes(int pointer) const { return routes_.count(pointer) != 0; }

void PointerRouter::route(const PointerEvent& event) {
  Entries copy;
  if (auto it = routes_.find(event.pointer); it != routes_.end())
    copy = it->second;
  copy.insert(copy.end(), global_.begin(), global_.end());
  for (auto& entry : copy) {
    if (entry->removed) continue;
    try {
      entry->route(event);
    } catch (const std::exception& e) {
      platform::logError("tarvik.engine.gestures", std::string("pointer route failed: ") + e.what());
    }
  }
}

}  // namespace tarvik::engine
