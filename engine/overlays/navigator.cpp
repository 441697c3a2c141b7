#include "engine/overlays/navigator.hpp"

#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>

namespace tarvik::engine {

// --- Route ---

Route::~Route() = default;

bool Route::isCurrent() const { return navigator_ && !navigator_->history().empty() && navigator_->history().back().get() == this; }

bool Route::isFirst() const {
  return navigator_ && !navigator_->history().empty() && navigator_->history().front().get() == this;
}

bool Route::isActive() const { return active_; }

awaitable<std::optional<std::any>> Route::popped() const {
  auto result = popped_;  // the route may go away while this waits
  co_return co_await result.get();
}

RoutePopDisposition Route::popDisposition() const {
  return isFirst() ? RoutePopDisposition::bubble : RoutePopDisposition::pop;
}

void Route::install() {
  if (overlayEntries_.empty()) overlayEntries_ = createOverlayEntries();
}

bool Route::didPop(const std::any&) {
  if (navigator_) navigator_->finalizeRoute(*this);
  return true;
}

void Route::dispose() {
  for (auto& e : overlayEntries_) e->remove();
  overlayEntries_.clear();
}

void Route::complete(std::optional<std::any> result) {
  if (!popped_.isReady()) popped_.set(std::move(result));
}

void Route::markEntriesNeedBuild() {
  for (auto& e : overlayEntries_) e->markNeedsBuild();
}

// --- Navigator ---

std::unique_ptr<StateBase> Navigator::createState() const { return std::make_unique<NavigatorState>(); }

NavigatorState* Navigator::maybeOf(BuildContext& context, bool rootNavigator) {
  NavigatorState* found = nullptr;
  // The context may be the navigator's own element.
  if (auto* se = dynamic_cast<StatefulElement*>(&context)) found = dynamic_cast<NavigatorState*>(&se->state());
  if (found && !rootNavigator) return found;
  context.visitAncestorElements([&](Element& e) {
    auto* se = dynamic_cast<StatefulElement*>(&e);
    if (auto* s = se ? dynamic_cast<NavigatorState*>(&se->state()) : nullptr) {
      found = s;
      return rootNavigator;
    }
    return true;
  });
  return found;
}

NavigatorState& Navigator::of(BuildContext& context, bool rootNavigator) {
  NavigatorState* s = maybeOf(context, rootNavigator);
  if (!s) throw platform::StateError("NO_NAVIGATOR", "no Navigator above this context");
  return *s;
}

void NavigatorState::initState() {
  for (const RouteRef& route : widget().props.initialRoutes) {
    if (!route) throw platform::ArgumentError("initialRoutes", "must not hold null");
    route->navigator_ = this;
    route->active_ = true;
    route->install();
    history_.push_back(route);
  }
  for (const RouteRef& route : history_) route->didAdd();
  for (std::size_t i = 0; i < history_.size(); ++i) notifyNext(i);
}

void NavigatorState::dispose() {
  if (tasks_) tasks_->cancelAll();
  auto all = history_;
  all.insert(all.end(), leaving_.begin(), leaving_.end());
  history_.clear();
  leaving_.clear();
  for (auto& r : all) {
    r->active_ = false;
    r->dispose();
    r->complete(std::nullopt);
    r->navigator_ = nullptr;
  }
}

WidgetRef NavigatorState::build(BuildContext&) {
  std::vector<OverlayEntryRef> entries;
  for (const RouteRef& r : history_)
    for (const auto& e : r->overlayEntries()) entries.push_back(e);
  return Overlay({.key = overlayKey_, .initialEntries = std::move(entries), .clipBehavior = widget().props.clipBehavior});
}

void NavigatorState::start(awaitable<void> task) {
  if (!tasks_) tasks_ = std::make_unique<platform::TaskSet>(context().binding().loop().executor(), "tarvik.engine.navigator");
  tasks_->spawn(std::move(task));
}

OverlayState* NavigatorState::overlay() const { return overlayKey_.currentState<OverlayState>(); }

const OverlayEntry* NavigatorState::lastEntryOf(const Route* route) const {
  if (!route) return nullptr;
  return route->overlayEntries().empty() ? nullptr : route->overlayEntries().back().get();
}

void NavigatorState::notifyNext(std::size_t index) {
  if (index >= history_.size()) return;
  history_[index]->didChangeNext(index + 1 < history_.size() ? history_[index + 1].get() : nullptr);
}

void NavigatorState::installAndInsert(const RouteRef& route) {
  if (!route) throw platform::ArgumentError("route", "must not be null");
  if (route->navigator_) throw platform::StateError("ROUTE_IN_NAVIGATOR", "a route is pushed twice");
  route->navigator_ = this;
  route->active_ = true;
  route->install();
  if (OverlayState* o = overlay()) {
    // Just above the entries of the highest route in the history that has any (routes
    // still leaving stay above).
    const OverlayEntry* anchor = nullptr;
    for (auto it = history_.rbegin(); it != history_.rend() && !anchor; ++it) anchor = lastEntryOf(it->get());
    o->insertAll(route->overlayEntries(), nullptr, anchor);
  }
}

RouteRef NavigatorState::push(RouteRef route) {
  installAndInsert(route);
  history_.push_back(route);
  route->didPush();
  if (history_.size() >= 2) notifyNext(history_.size() - 2);
  notifyNext(history_.size() - 1);
  return route;
}

RouteRef NavigatorState::pushNamed(const std::string& name, std::any arguments) {
  RouteRef route;
  if (widget().props.onGenerateRoute) route = widget().props.onGenerateRoute(RouteSettings{name, std::move(arguments)});
  if (!route) throw platform::StateError("UNKNOWN_ROUTE", "no route named " + name);
  return push(std::move(route));
}

RouteRef NavigatorState::pushReplacement(RouteRef route, std::optional<std::any> result) {
  if (history_.empty()) return push(std::move(route));
  RouteRef old = history_.back();
  installAndInsert(route);
  history_.back() = route;
  route->didAdd();
  if (history_.size() >= 2) notifyNext(history_.size() - 2);
  notifyNext(history_.size() - 1);
  old->active_ = false;
  old->complete(std::move(result));
  old->dispose();
  old->navigator_ = nullptr;
  return route;
}

void NavigatorState::pop(std::optional<std::any> result) {
  if (history_.size() <= 1) throw platform::StateError("NOTHING_TO_POP", "pop() on the last route");
  RouteRef route = history_.back();
  history_.pop_back();
  route->active_ = false;
  leaving_.push_back(route);
  // The result is delivered when the pop starts; the exit may still run.
  route->complete(result);
  notifyNext(history_.size() - 1);
  history_.back()->didPopNext(*route);
  route->didPop(result ? *result : std::any{});
}

bool NavigatorState::maybePop(std::optional<std::any> result) {
  if (history_.empty()) return false;
  Route& top = *history_.back();
  switch (top.popDisposition()) {
    case RoutePopDisposition::doNotPop:
      top.onPopInvoked(false);
      return false;
    case RoutePopDisposition::bubble:
      return false;
    case RoutePopDisposition::pop:
      break;
  }
  if (!canPop()) return false;
  RouteRef keep = history_.back();
  pop(std::move(result));
  keep->onPopInvoked(true);
  return true;
}

void NavigatorState::popUntil(const std::function<bool(const Route&)>& predicate) {
  while (history_.size() > 1 && !predicate(*history_.back())) pop();
}

void NavigatorState::removeRoute(const RouteRef& route) {
  auto it = std::find(history_.begin(), history_.end(), route);
  if (it == history_.end()) return;
  const std::size_t index = std::size_t(it - history_.begin());
  history_.erase(it);
  route->active_ = false;
  route->complete(std::nullopt);
  route->dispose();
  route->navigator_ = nullptr;
  if (index > 0) notifyNext(index - 1);
}

void NavigatorState::finalizeRoute(Route& route) {
  auto it = std::find_if(leaving_.begin(), leaving_.end(), [&](const RouteRef& r) { return r.get() == &route; });
  if (it == leaving_.end()) return;
  RouteRef keep = *it;
  leaving_.erase(it);
  keep->dispose();
  keep->navigator_ = nullptr;
}

}  // namespace tarvik::engine
