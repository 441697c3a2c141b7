#pragma once

#include "engine/animation/animation_controller.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/overlays/inherited_theme.hpp"
#include "engine/overlays/navigator.hpp"

#include <functional>
#include <optional>
#include <string>
#include <unordered_set>

namespace tarvik::engine {

class PopScopeState;

/// A route with an entrance and an exit driven by an animation controller: `animation`
/// runs 0 → 1 when pushed and back when popped; `secondaryAnimation` follows the route
/// pushed above it. Durations are read when the route is pushed and popped, so a change
/// in between (reduced motion) takes effect.
class TransitionRoute : public Route {
 public:
  using Route::Route;
  ~TransitionRoute() override;
  virtual platform::Duration transitionDuration() const = 0;
  virtual platform::Duration reverseTransitionDuration() const { return transitionDuration(); }
  /// An opaque route hides the routes below it once its entrance is over.
  virtual bool opaque() const = 0;
  const AnimationRef<double>& animation() const { return animationRef_; }
  const std::shared_ptr<ProxyAnimation>& secondaryAnimation() const { return secondary_; }
  AnimationController* controller() const { return controller_.get(); }

 protected:
  void install() override;
  void didPush() override;
  void didAdd() override;
  bool didPop(const std::any& result) override;
  void didChangeNext(Route* next) override;
  void didPopNext(Route& next) override;
  void dispose() override;
  /// Whether this route's secondary animation follows `next` (default: any transition
  /// route).
  virtual bool canTransitionTo(const TransitionRoute& next) const { (void)next; return true; }

 private:
  void statusChanged(AnimationStatus status);
  std::shared_ptr<AnimationController> controller_;
  AnimationRef<double> animationRef_;
  std::shared_ptr<ProxyAnimation> secondary_ = std::make_shared<ProxyAnimation>();
  platform::Subscription statusSubscription_;
  bool popping_ = false;
};

/// A route that blocks what lies below it: a barrier entry (its colour fading in with the
/// route, dismissible or not) and the page entry built by `buildPage` and wrapped by
/// `buildTransitions`. Content of the page finds the route with `ModalRoute::of` and may
/// refuse back actions with `PopScope`. The page sits in a focus scope of its own: focus
/// moves into it when the route is shown and goes back to what had it before when the
/// route is popped; Tab stays inside it.
class ModalRoute : public TransitionRoute {
 public:
  using TransitionRoute::TransitionRoute;
  /// The focus scope around the page.
  FocusScopeNode& focusScopeNode() const { return *focusScopeNode_; }
  virtual bool barrierDismissible() const { return false; }
  virtual std::optional<Color> barrierColor() const { return std::nullopt; }
  virtual std::string barrierLabel() const { return {}; }
  virtual CurveRef barrierCurve() const { return Curves::ease; }
  /// Whether the page stays built while covered by an opaque route.
  virtual bool maintainState() const { return true; }
  virtual WidgetRef buildPage(BuildContext& context, const AnimationRef<double>& animation,
                              const AnimationRef<double>& secondaryAnimation) = 0;
  virtual WidgetRef buildTransitions(BuildContext& context, const AnimationRef<double>& animation,
                                     const AnimationRef<double>& secondaryAnimation, WidgetRef child) {
    (void)context, (void)animation, (void)secondaryAnimation;
    return child;
  }

  /// The route whose page holds `context`; none outside a modal route.
  static ModalRoute* of(BuildContext& context);
  RoutePopDisposition popDisposition() const override;
  void onPopInvoked(bool didPop) override;
  /// What a tap on the barrier does: a back action when the barrier is dismissible.
  void handleBarrierDismiss();
  /// Rebuilds the page (after a change of what `buildPage` shows).
  void changedInternalState();

 protected:
  std::vector<OverlayEntryRef> createOverlayEntries() override;
  void didPush() override;
  void didAdd() override;
  bool didPop(const std::any& result) override;
  void didChangeNext(Route* next) override;
  void didPopNext(Route& next) override;

 private:
  friend class PopScopeState;
  void focusAfterFrame();
  // Shared with the widget that shows it, which may outlive the route by a frame.
  std::shared_ptr<FocusScopeNode> focusScopeNode_ = std::make_shared<FocusScopeNode>("Modal route scope");
  std::unordered_set<PopScopeState*> popScopes_;
  WidgetRef buildBarrier(BuildContext& context);
  WidgetRef buildScope(BuildContext& context);
};

/// A full page: opaque, kept alive while covered, no barrier.
class PageRoute : public ModalRoute {
 public:
  using ModalRoute::ModalRoute;
  bool opaque() const override { return true; }
};

/// A page route built from functions: the page, a custom transition, the durations.
class PageRouteBuilder final : public PageRoute {
 public:
  using PageBuilder = std::function<WidgetRef(BuildContext&, const AnimationRef<double>&, const AnimationRef<double>&)>;
  using TransitionsBuilder =
      std::function<WidgetRef(BuildContext&, const AnimationRef<double>&, const AnimationRef<double>&, WidgetRef)>;
  struct Options {
    RouteSettings settings{};
    PageBuilder pageBuilder{};
    TransitionsBuilder transitionsBuilder{};
    platform::Duration transitionDuration = std::chrono::milliseconds(300);
    std::optional<platform::Duration> reverseTransitionDuration{};
    bool opaque = true;
    bool barrierDismissible = false;
    std::optional<Color> barrierColor{};
    std::string barrierLabel{};
    bool maintainState = true;
  };
  explicit PageRouteBuilder(Options options);
  platform::Duration transitionDuration() const override { return options_.transitionDuration; }
  platform::Duration reverseTransitionDuration() const override {
    return options_.reverseTransitionDuration.value_or(options_.transitionDuration);
  }
  bool opaque() const override { return options_.opaque; }
  bool barrierDismissible() const override { return options_.barrierDismissible; }
  std::optional<Color> barrierColor() const override { return options_.barrierColor; }
  std::string barrierLabel() const override { return options_.barrierLabel; }
  bool maintainState() const override { return options_.maintainState; }
  WidgetRef buildPage(BuildContext& context, const AnimationRef<double>& a, const AnimationRef<double>& s) override;
  WidgetRef buildTransitions(BuildContext& context, const AnimationRef<double>& a, const AnimationRef<double>& s,
                             WidgetRef child) override;

 private:
  Options options_;
};

/// A dialog: not opaque, over a barrier (dismissible by default); fades in by default.
class RawDialogRoute : public ModalRoute {
 public:
  struct Options {
    RouteSettings settings{};
    PageRouteBuilder::PageBuilder pageBuilder{};
    PageRouteBuilder::TransitionsBuilder transitionBuilder{};
    bool barrierDismissible = true;
    std::optional<Color> barrierColor = Color(0x80000000);
    std::string barrierLabel = "Dismiss";
    platform::Duration transitionDuration = std::chrono::milliseconds(200);
    /// Themes (and other captured inherited data) to re-provide around the page.
    CapturedThemes themes{};
  };
  explicit RawDialogRoute(Options options);
  platform::Duration transitionDuration() const override { return options_.transitionDuration; }
  bool opaque() const override { return false; }
  bool maintainState() const override { return true; }
  bool barrierDismissible() const override { return options_.barrierDismissible; }
  std::optional<Color> barrierColor() const override { return options_.barrierColor; }
  std::string barrierLabel() const override { return options_.barrierLabel; }
  WidgetRef buildPage(BuildContext& context, const AnimationRef<double>& a, const AnimationRef<double>& s) override;
  WidgetRef buildTransitions(BuildContext& context, const AnimationRef<double>& a, const AnimationRef<double>& s,
                             WidgetRef child) override;

 private:
  Options options_;
};

/// Pushes a dialog route on the navigator of `context` (the root one by default), with
/// the themes between `context` and that navigator captured around the page. Await the
/// returned route's `result<T>()`.
std::shared_ptr<RawDialogRoute> showGeneralDialog(BuildContext& context, RawDialogRoute::Options options,
                                                  bool useRootNavigator = true);

/// Lets content refuse back actions on its route: with `canPop` false the route stays;
/// `onPopInvoked` hears every back action (whether the route went).
class PopScope final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    bool canPop = true;
    std::function<void(bool didPop)> onPopInvoked{};
    WidgetRef child{};
  };
  explicit PopScope(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

class PopScopeState final : public State<PopScope> {
 public:
  void didChangeDependencies() override;
  void dispose() override;
  WidgetRef build(BuildContext&) override { return widget().props.child; }

 private:
  ModalRoute* route_ = nullptr;
  std::weak_ptr<Route> routeAlive_;
};

}  // namespace tarvik::engine
