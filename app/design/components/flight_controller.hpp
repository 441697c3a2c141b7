#pragma once

#include "engine/animation/animation.hpp"
#include "engine/foundation/geometry.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace tarvik::kit {

/// Decides how shared elements fly between routes: its factory makes the tween of the
/// flying element's rectangle from the rectangles it starts and ends at.
class FlightController {
 public:
  using RectTween = engine::Animatable<engine::Rect>;
  using RectTweenFactory =
      std::function<std::shared_ptr<RectTween>(std::optional<engine::Rect> begin, std::optional<engine::Rect> end)>;

  explicit FlightController(RectTweenFactory createRectTween) : createRectTween_(std::move(createRectTween)) {}
  std::shared_ptr<RectTween> createRectTween(std::optional<engine::Rect> begin, std::optional<engine::Rect> end) const {
    return createRectTween_(begin, end);
  }
  void dispose() { disposed_ = true; }
  bool disposed() const { return disposed_; }

 private:
  RectTweenFactory createRectTween_;
  bool disposed_ = false;
};

/// Publishes the flight controller of the app to its routes.
class FlightControllerScope final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    FlightController* controller = nullptr;
    engine::WidgetRef child{};
  };
  explicit FlightControllerScope(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& old) const override {
    return static_cast<const FlightControllerScope&>(old).props.controller != props.controller;
  }
  /// The nearest controller, or null without a scope.
  static FlightController* maybeOf(engine::BuildContext& context) {
    const auto* scope = context.dependOnInheritedWidgetOfExactType<FlightControllerScope>();
    return scope ? scope->props.controller : nullptr;
  }
  Props props;
};

}  // namespace tarvik::kit
