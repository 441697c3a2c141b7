#pragma once

#include "app/design/core/motion/core_cubic_bezier.hpp"
#include "engine/overlays/routes.hpp"
#include "platform/async/clock.hpp"

#include <functional>
#include <memory>

namespace tarvik::kit {

/// How a kit page enters and leaves: it fades in while rising `riseOffset` logical pixels
/// over `enterDuration`, and fades out while sinking over `exitDuration`.
struct ResolvedPageTransition {
  platform::Duration enterDuration{};
  platform::Duration exitDuration{};
  CoreCubicBezier enterCurve{};
  CoreCubicBezier exitCurve{};
  double riseOffset = 0;
  bool operator==(const ResolvedPageTransition&) const = default;
};

/// The page transition at `context`: 500 ms in with an ease-out, 300 ms out with an
/// ease-in, rising 16 × the kit theme's scaling; both durations zero under reduced motion.
ResolvedPageTransition resolvePageTransition(engine::BuildContext& context);

/// The kit's page route: a full page built by `builder`, kept alive while covered,
/// entering with the fade-rise transition. The route below does not move while it
/// enters. Durations are resolved from the navigator's context when the route is pushed
/// and when it is popped, so a change of theme or of reduced motion in between counts.
class RoutePageRoute final : public engine::PageRoute {
 public:
  using Builder = std::function<engine::WidgetRef(engine::BuildContext&)>;
  explicit RoutePageRoute(Builder builder, engine::RouteSettings settings = {});

  platform::Duration transitionDuration() const override;
  platform::Duration reverseTransitionDuration() const override;
  bool maintainState() const override { return true; }
  bool barrierDismissible() const override { return false; }
  /// Whether this route animates in over `previous`: over any page route (a kit page is
  /// never a full-screen dialog).
  bool canTransitionFrom(const engine::TransitionRoute& previous) const;

  engine::WidgetRef buildPage(engine::BuildContext& context, const engine::AnimationRef<double>& animation,
                              const engine::AnimationRef<double>& secondaryAnimation) override;
  engine::WidgetRef buildTransitions(engine::BuildContext& context, const engine::AnimationRef<double>& animation,
                                     const engine::AnimationRef<double>& secondaryAnimation,
                                     engine::WidgetRef child) override;

 protected:
  /// The fade-rise offers no transition for the route below, so only another kit page
  /// drives this route's secondary animation.
  bool canTransitionTo(const engine::TransitionRoute& next) const override;

 private:
  ResolvedPageTransition resolved() const;
  Builder builder_;
};

/// The fade-rise transition around `child` for a route's primary animation.
class FadeRiseTransition final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::AnimationRef<double> animation{};
    ResolvedPageTransition transition{};
    engine::WidgetRef child{};
  };
  explicit FadeRiseTransition(Props p) : engine::StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
