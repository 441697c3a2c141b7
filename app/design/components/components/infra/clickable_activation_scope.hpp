#pragma once

#include "engine/widgets/framework.hpp"

#include <functional>

namespace tarvik::kit {

/// Tells a surrounding component (a dropdown menu) that one of the clickables below it
/// fired. Every activation of a `Clickable` reaches the nearest scope.
class ClickableActivationScope final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    std::function<void()> onActivate{};
    engine::WidgetRef child{};
  };
  explicit ClickableActivationScope(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  /// Callbacks cannot be compared, so every new scope counts as a change.
  bool updateShouldNotify(const engine::InheritedWidget&) const override { return true; }

  /// Calls the nearest scope's `onActivate`, without making `context` depend on it; does
  /// nothing outside any scope.
  static void activate(engine::BuildContext& context);

  Props props;
};

}  // namespace tarvik::kit
