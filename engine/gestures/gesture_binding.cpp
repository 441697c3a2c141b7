#include "engine/gestures/gesture_binding.hpp"

#include "engine/scheduler/scheduler.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/log.hpp"

#include <algorithm>

namespace tarvik::engine {

GestureBinding::GestureBinding(PlatformDispatcher& dispatcher, HitTestable& hitTester, Scheduler& scheduler,
                               platform::EventLoop& loop)
    : dispatcher_(dispatcher), hitTester_(hitTester), scheduler_(scheduler), loop_(loop) {
  dispatcher_.onPointerEvent = [this](const PointerEvent& e) { handlePointerEvent(e); };
}

GestureBinding::~GestureBinding() {
  weak_.invalidate();
  dispatcher_.onPointerEvent = nullptr;
}

platform::Clock& GestureBinding::clock() {
  if (auto* c = dispatcher_.clock()) return *c;
  if (!ownClock_) ownClock_ = std::make_unique<platform::SystemClock>(loop_.context());
  return *ownClock_;
}

GestureBinding::Path GestureBinding::hitTest(Offset position) {
  const HitTestResult result = hitTester_.hitTestAt(position);
  Path path;
  // Targets may go away before the pointer's next event; their tokens tell.
  for (const HitTestEntry& e : result.path()) path.push_back({e.target(), e.transform(), e.target()->weakTarget()});
  return path;
}

void GestureBinding::dispatch(const PointerEvent& event, const Path& path) {
  for (const PathEntry& entry : path) {
    if (!entry.alive) continue;
    try {
      entry.target->handleEvent(event.transformed(entry.transform), HitTestEntry(entry.target, entry.transform));
    } catch (const std::exception& e) {
      platform::logError("tarvik.engine.gestures", std::string("pointer event handler failed: ") + e.what());
    }
  }
}

void GestureBinding::handlePointerEvent(const PointerEvent& event) {
  auto alive = weak_.weak();
  Path fresh;
  const Path* path = nullptr;
  switch (event.kind) {
    case PointerEventKind::down:
    case PointerEventKind::panZoomStart:
      downPaths_[event.pointer] = hitTest(event.position);
      path = &downPaths_[event.pointer];
      break;
    case PointerEventKind::move:
    case PointerEventKind::up:
    case PointerEventKind::cancel:
    case PointerEventKind::panZoomUpdate:
    case PointerEventKind::panZoomEnd:
      if (auto it = downPaths_.find(event.pointer); it != downPaths_.end()) path = &it->second;
      break;
    case PointerEventKind::hover:
    case PointerEventKind::scroll:
    case PointerEventKind::added:
      fresh = hitTest(event.position);
      path = &fresh;
      break;
    case PointerEventKind::removed:
      break;
  }
  if (event.kind == PointerEventKind::scroll) scrollHandlers_.clear();
  if (path) {
    const Path copy = *path;  // handlers may start another contact
    dispatch(event, copy);
    if (!alive) return;
    if (event.kind == PointerEventKind::down) handleTapRegions(event, copy);
  }
  router_.route(event);
  if (!alive) return;
  switch (event.kind) {
    case PointerEventKind::down:
    case PointerEventKind::panZoomStart:
      arena_.close(event.pointer);
      break;
    case PointerEventKind::up:
    case PointerEventKind::panZoomEnd:
      arena_.sweep(event.pointer);
      downPaths_.erase(event.pointer);
      break;
    case PointerEventKind::cancel:
      downPaths_.erase(event.pointer);
      break;
    case PointerEventKind::scroll:
      resolveScrollHandlers(event);
      break;
    default:
      break;
  }
  if (event.deviceKind != PointerDeviceKind::touch) {
    if (event.kind == PointerEventKind::hover || event.kind == PointerEventKind::added) {
      updateMouse(event, &fresh);
    } else if (event.kind == PointerEventKind::removed) {
      updateMouse(event, nullptr);
    } else {
      const Path now = hitTest(event.position);
      updateMouse(event, &now);
    }
  }
}

void GestureBinding::registerScrollHandler(const PointerEvent& event, std::function<bool(const PointerEvent&)> handler) {
  if (event.kind != PointerEventKind::scroll) return;
  scrollHandlers_.push_back(std::move(handler));
}

void GestureBinding::resolveScrollHandlers(const PointerEvent& event) {
  auto handlers = std::move(scrollHandlers_);
  scrollHandlers_.clear();
  for (auto& h : handlers)
    if (h(event)) break;
}

void GestureBinding::dispatchAppScroll(const PointerEvent& event, const std::function<void()>& deliver) {
  if (event.kind != PointerEventKind::scroll) return;
  auto alive = weak_.weak();
  scrollHandlers_.clear();
  try {
    deliver();
  } catch (...) {
    // Handlers registered before the failure must not answer a later event.
    if (alive) scrollHandlers_.clear();
    throw;
  }
  if (!alive) return;
  resolveScrollHandlers(event);
}

void GestureBinding::updateMouse(const PointerEvent& event, const Path* path) {
  Hover& hover = hover_[event.device];
  hover.last = event;
  std::vector<Tracked> now;
  if (path) {
    for (const PathEntry& entry : *path) {
      if (!entry.alive) continue;
      if (auto* a = dynamic_cast<MouseTrackerAnnotation*>(entry.target); a && a->validForMouseTracker())
        now.push_back({a, entry.alive, entry.transform});
    }
  }
  auto contains = [](const std::vector<Tracked>& list, MouseTrackerAnnotation* a) {
    return std::any_of(list.begin(), list.end(), [&](const Tracked& t) { return t.annotation == a; });
  };
  const auto before = std::move(hover.annotations);
  hover.annotations = now;
  // Exits from the innermost region outwards, then enters from the outermost inwards;
  // each region sees the event in its own coordinates.
  for (const Tracked& t : before)
    if (t.alive && !contains(now, t.annotation)) t.annotation->handleMouseExit(event.transformed(t.transform));
  for (auto it = now.rbegin(); it != now.rend(); ++it)
    if (it->alive && !contains(before, it->annotation))
      it->annotation->handleMouseEnter(event.transformed(it->transform));
  SystemMouseCursor cursor = SystemMouseCursor::basic;
  for (const Tracked& t : now) {
    if (!t.alive) continue;
    const MouseCursor c = t.annotation->cursor();
    if (c.kind == MouseCursor::Kind::system) {
      cursor = c.shape;
      break;
    }
  }
  if (event.kind == PointerEventKind::removed) {
    hover_.erase(event.device);
    return;
  }
  if (cursor != hover.cursor) {
    hover.cursor = cursor;
    if (auto* host = dispatcher_.mouseCursorHost()) host->setCursor(event.device, cursor);
  }
  scheduleHoverCheck();
}

void GestureBinding::scheduleHoverCheck() {
  if (hoverCheckScheduled_) return;
  hoverCheckScheduled_ = true;
  auto alive = weak_.weak();
  scheduler_.addPostFrameCallback([this, alive] {
    if (!alive) return;
    hoverCheckScheduled_ = false;
    updateHover();
  });
}

void GestureBinding::updateHover() {
  std::vector<PointerEvent> lasts;
  for (auto& [device, hover] : hover_) lasts.push_back(hover.last);
  for (PointerEvent e : lasts) {
    e.kind = PointerEventKind::hover;
    e.delta = {};
    e.synthesized = true;
    const Path path = hitTest(e.position);
    updateMouse(e, &path);
  }
}

SystemMouseCursor GestureBinding::currentCursor(int device) const {
  auto it = hover_.find(device);
  return it == hover_.end() ? SystemMouseCursor::basic : it->second.cursor;
}

bool GestureBinding::isHovering(const MouseTrackerAnnotation* annotation) const {
  for (const auto& [device, hover] : hover_)
    for (const Tracked& t : hover.annotations)
      if (t.annotation == annotation && t.alive) return true;
  return false;
}

void GestureBinding::addTapRegion(TapRegionTarget* region, platform::WeakPtr<HitTestTarget> alive) {
  removeTapRegion(region);
  tapRegions_.push_back({region, std::move(alive)});
}

void GestureBinding::removeTapRegion(TapRegionTarget* region) {
  std::erase_if(tapRegions_, [&](const Region& r) { return r.region == region; });
}

void GestureBinding::handleTapRegions(const PointerEvent& event, const Path& path) {
  if (tapRegions_.empty()) return;
  std::set<const void*> hitGroups;
  std::set<const TapRegionTarget*> hitRegions;
  for (const PathEntry& entry : path) {
    if (auto* r = dynamic_cast<TapRegionTarget*>(entry.target)) {
      hitRegions.insert(r);
      if (r->tapRegionGroup()) hitGroups.insert(r->tapRegionGroup());
    }
  }
  const auto regions = tapRegions_;
  for (const Region& r : regions) {
    if (!r.alive) continue;
    const void* group = r.region->tapRegionGroup();
    const bool inside = group ? hitGroups.count(group) != 0 : hitRegions.count(r.region) != 0;
    if (inside)
      r.region->handleTapInside(event);
    else
      r.region->handleTapOutside(event);
  }
}

}  // namespace tarvik::engine
