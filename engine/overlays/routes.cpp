#include "engine/overlays/routes.hpp"

#include "engine/overlays/modal_barrier.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/transitions.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/event_loop.hpp"

namespace tarvik::engine {

namespace {

/// Tells the page of a modal route which route it belongs to.
class ModalScopeStatus final : public InheritedWidget {
 public:
  ModalScopeStatus(ModalRoute* route, bool isCurrent, WidgetRef child)
      : route(route), isCurrent(isCurrent), child_(std::move(child)) {}
  const WidgetRef& child() const override { return child_; }
  bool updateShouldNotify(const InheritedWidget& old) const override {
    const auto& o = static_cast<const ModalScopeStatus&>(old);
    return o.route != route || o.isCurrent != isCurrent;
  }
  ModalRoute* route;
  bool isCurrent;

 private:
  WidgetRef child_;
};

/// Puts a route's page into the route's focus scope, keeping the scope node alive for as
/// long as the widget below holds it.
class RouteFocusScope final : public StatefulWidget {
 public:
  RouteFocusScope(std::shared_ptr<FocusScopeNode> node, bool isCurrent, WidgetRef child)
      : node(std::move(node)), isCurrent(isCurrent), child(std::move(child)) {}
  std::unique_ptr<StateBase> createState() const override;
  std::shared_ptr<FocusScopeNode> node;
  bool isCurrent;
  WidgetRef child;
};

class RouteFocusScopeState final : public State<RouteFocusScope> {
 public:
  WidgetRef build(BuildContext&) override {
    node_ = widget().node;
    // Only the top route takes part in traversal.
    node_->setSkipTraversal(!widget().isCurrent);
    return FocusScope({.node = node_.get(), .child = widget().child});
  }

 private:
  std::shared_ptr<FocusScopeNode> node_;
};

std::unique_ptr<StateBase> RouteFocusScope::createState() const { return std::make_unique<RouteFocusScopeState>(); }

}  // namespace

// --- TransitionRoute ---

TransitionRoute::~TransitionRoute() = default;

void TransitionRoute::install() {
  Route::install();
  if (!controller_) {
    controller_ = std::make_shared<AnimationController>(
        *navigator(), AnimationController::Options{.duration = transitionDuration(),
                                                   .reverseDuration = reverseTransitionDuration()});
    animationRef_ = controller_;
    statusSubscription_ = controller_->addStatusListener([this](AnimationStatus s) { statusChanged(s); });
  }
}

void TransitionRoute::statusChanged(AnimationStatus status) {
  // The first entry (a modal route's barrier) hides what lies below once the route is
  // fully shown, so covered pages stop painting.
  if (!overlayEntries().empty()) overlayEntries().front()->setOpaque(status == AnimationStatus::completed && opaque());
  markEntriesNeedBuild();
  if (status == AnimationStatus::dismissed && popping_ && navigator()) {
    // Not from inside the controller's notification: finalizing may free the route.
    std::weak_ptr<Route> weak = weak_from_this();
    navigator()->context().binding().loop().post([weak] {
      if (auto route = weak.lock()) {
        if (NavigatorState* n = route->navigator()) n->finalizeRoute(*route);
      }
    });
  }
}

void TransitionRoute::didPush() {
  controller_->setDuration(transitionDuration());
  controller_->forward();
}

void TransitionRoute::didAdd() { controller_->setValue(1.0); }

bool TransitionRoute::didPop(const std::any&) {
  popping_ = true;
  controller_->setReverseDuration(reverseTransitionDuration());
  controller_->reverse();
  return true;
}

void TransitionRoute::didChangeNext(Route* next) {
  auto* t = dynamic_cast<TransitionRoute*>(next);
  secondary_->setParent(t && canTransitionTo(*t) ? t->animation() : nullptr);
}

void TransitionRoute::didPopNext(Route& next) {
  auto* t = dynamic_cast<TransitionRoute*>(&next);
  secondary_->setParent(t && canTransitionTo(*t) ? t->animation() : nullptr);
}

void TransitionRoute::dispose() {
  statusSubscription_.cancel();
  secondary_->setParent(nullptr);
  if (controller_) controller_->dispose();
  Route::dispose();
}

// --- ModalRoute ---

ModalRoute* ModalRoute::of(BuildContext& context) {
  auto* status = context.dependOnInheritedWidgetOfExactType<ModalScopeStatus>();
  return status ? status->route : nullptr;
}

RoutePopDisposition ModalRoute::popDisposition() const {
  for (PopScopeState* scope : popScopes_) {
    if (!scope->widget().props.canPop) return RoutePopDisposition::doNotPop;
  }
  return TransitionRoute::popDisposition();
}

void ModalRoute::onPopInvoked(bool didPop) {
  auto scopes = popScopes_;
  for (PopScopeState* scope : scopes) {
    if (popScopes_.count(scope) && scope->widget().props.onPopInvoked) scope->widget().props.onPopInvoked(didPop);
  }
}

void ModalRoute::handleBarrierDismiss() {
  if (barrierDismissible() && isCurrent() && navigator()) navigator()->maybePop();
}

void ModalRoute::changedInternalState() { markEntriesNeedBuild(); }

void ModalRoute::didPush() {
  TransitionRoute::didPush();
  focusAfterFrame();
}

void ModalRoute::didAdd() {
  TransitionRoute::didAdd();
  focusAfterFrame();
}

void ModalRoute::focusAfterFrame() {
  if (!navigator()) return;
  // The scope joins the focus tree when the page is built; focus moves in after that
  // frame (and before the page's own autofocus, which then finds the scope empty).
  std::weak_ptr<Route> weak = weak_from_this();
  navigator()->context().binding().scheduler().addPostFrameCallback([weak] {
    auto route = std::static_pointer_cast<ModalRoute>(weak.lock());
    if (route && route->isCurrent()) route->focusScopeNode_->requestFocus();
  });
}

bool ModalRoute::didPop(const std::any& result) {
  // Keys stop reaching the page at once, while its exit still runs.
  focusScopeNode_->unfocus(UnfocusDisposition::previouslyFocusedChild);
  return TransitionRoute::didPop(result);
}

void ModalRoute::didChangeNext(Route* next) {
  TransitionRoute::didChangeNext(next);
  markEntriesNeedBuild();  // isCurrent changed
}

void ModalRoute::didPopNext(Route& next) {
  TransitionRoute::didPopNext(next);
  markEntriesNeedBuild();
}

std::vector<OverlayEntryRef> ModalRoute::createOverlayEntries() {
  std::weak_ptr<Route> weak = weak_from_this();
  auto barrier = std::make_shared<OverlayEntry>([weak](BuildContext& context) -> WidgetRef {
    auto route = std::static_pointer_cast<ModalRoute>(weak.lock());
    return route ? route->buildBarrier(context) : WidgetRef(SizedBox::shrink());
  });
  auto page = std::make_shared<OverlayEntry>(
      [weak](BuildContext& context) -> WidgetRef {
        auto route = std::static_pointer_cast<ModalRoute>(weak.lock());
        return route ? route->buildScope(context) : WidgetRef(SizedBox::shrink());
      },
      false, maintainState());
  return {barrier, page};
}

WidgetRef ModalRoute::buildBarrier(BuildContext&) {
  const bool leaving = animation() && animation()->status() == AnimationStatus::reverse;
  auto dismiss = [weak = weak_from_this()] {
    if (auto route = std::static_pointer_cast<ModalRoute>(weak.lock())) route->handleBarrierDismiss();
  };
  WidgetRef barrier;
  const std::optional<Color> color = barrierColor();
  if (color && color->alpha() > 0 && animation()) {
    auto curved = std::make_shared<CurvedAnimation>(animation(), barrierCurve());
    barrier = AnimatedModalBarrier({.color = animate(Tween<Color>(color->withAlpha(0), *color), curved),
                                    .dismissible = barrierDismissible(),
                                    .onDismiss = dismiss,
                                    .semanticsLabel = barrierLabel()});
  } else {
    barrier = ModalBarrier({.dismissible = barrierDismissible(), .onDismiss = dismiss, .semanticsLabel = barrierLabel()});
  }
  // A leaving route's barrier lets pointers through to what it uncovers.
  return IgnorePointer({.ignoring = leaving, .child = barrier});
}

WidgetRef ModalRoute::buildScope(BuildContext& context) {
  auto self = std::static_pointer_cast<ModalRoute>(shared_from_this());
  const AnimationRef<double> primary = animation() ? animation() : std::make_shared<AlwaysStoppedAnimation<double>>(1.0);
  const AnimationRef<double> secondary = secondaryAnimation();
  WidgetRef page = RepaintBoundary({.child = Builder({.builder = [self, primary, secondary](BuildContext& c) {
                                      return self->buildPage(c, primary, secondary);
                                    }})});
  const bool leaving = primary->status() == AnimationStatus::reverse;
  WidgetRef content = buildTransitions(context, primary, secondary, IgnorePointer({.ignoring = leaving, .child = page}));
  // Escape (the dismiss intent) closes the current dialog (a route that is not a page, or
  // one a tap on its barrier closes), unless the route holds its pop (a form that sends).
  std::weak_ptr<ModalRoute> weak = self;
  auto dismiss = makeAction<DismissIntent>(
      [weak](const DismissIntent&) {
        if (auto route = weak.lock(); route && route->isCurrent() && route->navigator()) route->navigator()->maybePop();
      },
      [weak](const DismissIntent&) {
        auto route = weak.lock();
        return route && route->isCurrent() && (route->barrierDismissible() || !route->opaque());
      });
  // Around the route's focus scope, not inside it: a dialog with nothing focusable has the
  // focus on the scope itself, and the intent is looked up from there upwards.
  content = WidgetRef(std::make_shared<RouteFocusScope>(focusScopeNode_, isCurrent(), std::move(content)));
  content = Actions({.actions = {std::move(dismiss)}, .child = std::move(content)});
  return WidgetRef(std::make_shared<ModalScopeStatus>(this, isCurrent(), std::move(content)));
}

// --- PageRouteBuilder ---

PageRouteBuilder::PageRouteBuilder(Options options) : PageRoute(options.settings), options_(std::move(options)) {}

WidgetRef PageRouteBuilder::buildPage(BuildContext& context, const AnimationRef<double>& a, const AnimationRef<double>& s) {
  return options_.pageBuilder(context, a, s);
}

WidgetRef PageRouteBuilder::buildTransitions(BuildContext& context, const AnimationRef<double>& a,
                                             const AnimationRef<double>& s, WidgetRef child) {
  return options_.transitionsBuilder ? options_.transitionsBuilder(context, a, s, std::move(child)) : child;
}

// --- RawDialogRoute ---

RawDialogRoute::RawDialogRoute(Options options) : ModalRoute(options.settings), options_(std::move(options)) {}

WidgetRef RawDialogRoute::buildPage(BuildContext& context, const AnimationRef<double>& a, const AnimationRef<double>& s) {
  return options_.themes.wrap(options_.pageBuilder(context, a, s));
}

WidgetRef RawDialogRoute::buildTransitions(BuildContext& context, const AnimationRef<double>& a,
                                           const AnimationRef<double>& s, WidgetRef child) {
  if (options_.transitionBuilder) return options_.transitionBuilder(context, a, s, std::move(child));
  return FadeTransition({.opacity = a, .child = std::move(child)});
}

std::shared_ptr<RawDialogRoute> showGeneralDialog(BuildContext& context, RawDialogRoute::Options options,
                                                  bool useRootNavigator) {
  NavigatorState& navigator = Navigator::of(context, useRootNavigator);
  options.themes = CapturedThemes::capture(context, &navigator.context());
  auto route = std::make_shared<RawDialogRoute>(std::move(options));
  navigator.push(route);
  return route;
}

// --- PopScope ---

std::unique_ptr<StateBase> PopScope::createState() const { return std::make_unique<PopScopeState>(); }

void PopScopeState::didChangeDependencies() {
  ModalRoute* route = ModalRoute::of(context());
  if (route == route_) return;
  if (route_) route_->popScopes_.erase(this);
  route_ = route;
  routeAlive_ = route ? route->weak_from_this() : std::weak_ptr<Route>();
  if (route_) route_->popScopes_.insert(this);
}

void PopScopeState::dispose() {
  if (route_ && !routeAlive_.expired()) route_->popScopes_.erase(this);
  route_ = nullptr;
}

}  // namespace tarvik::engine
