#pragma once

#include "engine/overlays/overlay.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "platform/async/awaitable.hpp"
#include "platform/async/shared_result.hpp"
#include "platform/async/task_set.hpp"

#include <any>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::engine {

class NavigatorState;

/// What a route is called and what it was given.
struct RouteSettings {
  std::string name{};
  std::any arguments{};
};

/// What a back action does with the current route.
enum class RoutePopDisposition {
  /// Pop the route.
  pop,
  /// Keep it: the route (or content on it) refuses.
  doNotPop,
  /// Not this navigator's business (the first route): let the system handle it.
  bubble,
};

/// A screen or layer that a navigator manages: it puts overlay entries into the
/// navigator's overlay while it is in the history. A route is popped once, with an
/// optional result that `popped` (and `result`) deliver; a route removed without a pop
/// delivers no result.
class Route : public std::enable_shared_from_this<Route> {
 public:
  explicit Route(RouteSettings settings = {}) : settings_(std::move(settings)) {}
  virtual ~Route();
  Route(const Route&) = delete;
  Route& operator=(const Route&) = delete;

  const RouteSettings& settings() const { return settings_; }
  NavigatorState* navigator() const { return navigator_; }
  const std::vector<OverlayEntryRef>& overlayEntries() const { return overlayEntries_; }
  /// The top route of its navigator.
  bool isCurrent() const;
  /// The bottom route of its navigator.
  bool isFirst() const;
  /// In the history (not yet popped or removed).
  bool isActive() const;

  /// Waits until the route is popped (its result) or removed (no result).
  awaitable<std::optional<std::any>> popped() const;
  /// The result as a `T` (none when there is none or it has another type).
  template <class T>
  awaitable<std::optional<T>> result() const {
    std::optional<std::any> r = co_await popped();
    if (!r) co_return std::nullopt;
    if (const T* v = std::any_cast<T>(&*r)) co_return *v;
    co_return std::nullopt;
  }
  bool isComplete() const { return popped_.isReady(); }

  /// What a back action on this route does (see `PopScope`); the first route bubbles.
  virtual RoutePopDisposition popDisposition() const;
  /// Told after a back action: `didPop` says whether the route went.
  virtual void onPopInvoked(bool didPop) { (void)didPop; }

 protected:
  friend class NavigatorState;
  /// The route's overlay entries, made once when it is installed.
  virtual std::vector<OverlayEntryRef> createOverlayEntries() = 0;
  /// Added to a navigator: make the overlay entries.
  virtual void install();
  /// Pushed: start the entrance.
  virtual void didPush() {}
  /// Added without an entrance (the initial routes, a replacement).
  virtual void didAdd() {}
  /// Asked to pop with `result`: true when the route goes; the navigator removes its
  /// entries once it calls `navigator()->finalizeRoute(*this)` (after an exit transition).
  virtual bool didPop(const std::any& result);
  /// The route above this one changed (null: none).
  virtual void didChangeNext(Route* next) { (void)next; }
  /// The route above this one was popped.
  virtual void didPopNext(Route& next) { (void)next; }
  /// Removed for good: release what the route holds.
  virtual void dispose();
  void complete(std::optional<std::any> result);
  /// Rebuilds the route's entries.
  void markEntriesNeedBuild();

 private:
  RouteSettings settings_;
  NavigatorState* navigator_ = nullptr;
  std::vector<OverlayEntryRef> overlayEntries_;
  mutable platform::SharedResult<std::optional<std::any>> popped_;
  bool active_ = false;
};

using RouteRef = std::shared_ptr<Route>;

/// A stack of routes shown in an overlay of its own. Pushing a route adds its entries on
/// top; popping runs the route's exit and then removes it. `Navigator::of` finds the
/// nearest (or the root) navigator.
class Navigator final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    /// Routes shown at first, bottom first (without entrance transitions).
    std::vector<RouteRef> initialRoutes{};
    /// Makes routes for `pushNamed` (none: that route does not exist).
    std::function<RouteRef(const RouteSettings&)> onGenerateRoute{};
    Clip clipBehavior = Clip::hardEdge;
  };
  explicit Navigator(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;

  /// The nearest navigator (the outermost with `rootNavigator`); StateError NO_NAVIGATOR.
  static NavigatorState& of(BuildContext& context, bool rootNavigator = false);
  static NavigatorState* maybeOf(BuildContext& context, bool rootNavigator = false);
  Props props;
};

class NavigatorState final : public State<Navigator>, public TickerProvider {
 public:
  void initState() override;
  void dispose() override;
  WidgetRef build(BuildContext& context) override;
  std::unique_ptr<Ticker> createTicker(Ticker::TickCallback onTick) override { return tickers_.createTicker(std::move(onTick)); }

  /// Pushes `route` on top with its entrance; returns it (await `route->popped()`).
  RouteRef push(RouteRef route);
  /// Pushes the route `onGenerateRoute` makes for `name`; StateError UNKNOWN_ROUTE.
  RouteRef pushNamed(const std::string& name, std::any arguments = {});
  /// Pushes `route` and removes the current one at once, completing it with `result`.
  RouteRef pushReplacement(RouteRef route, std::optional<std::any> result = std::nullopt);
  /// Pops the top route with `result`; StateError NOTHING_TO_POP on the last route.
  void pop(std::optional<std::any> result = std::nullopt);
  /// A back action: pops unless the top route refuses (or is the first). True when popped.
  bool maybePop(std::optional<std::any> result = std::nullopt);
  bool canPop() const { return history_.size() > 1; }
  /// Pops until `predicate` holds for the top route.
  void popUntil(const std::function<bool(const Route&)>& predicate);
  /// Removes `route` at once, without transition and without a result.
  void removeRoute(const RouteRef& route);
  /// The routes in the history, bottom first (popped routes still leaving are not in it).
  const std::vector<RouteRef>& history() const { return history_; }
  OverlayState* overlay() const;

  /// Called by a popped route when its exit is over: removes its entries and disposes it.
  void finalizeRoute(Route& route);

  /// Runs `task` on behalf of this navigator: work a view starts that outlives the view,
  /// such as a dialog opened from a menu that closes at once. The navigator's end cancels it.
  void start(awaitable<void> task);

 private:
  void installAndInsert(const RouteRef& route);
  const OverlayEntry* lastEntryOf(const Route* route) const;
  void notifyNext(std::size_t index);
  std::vector<RouteRef> history_;
  std::vector<RouteRef> leaving_;
  GlobalKey overlayKey_{"navigator overlay"};
  StateTickerProvider tickers_{*this};
  std::unique_ptr<platform::TaskSet> tasks_;
};

}  // namespace tarvik::engine
