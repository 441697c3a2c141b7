#pragma once

#include "engine/widgets/framework.hpp"

#include <optional>

namespace tarvik::engine {

/// The ambient text direction.
class Directionality final : public InheritedWidget {
 public:
  struct Props {
    Key key{};
    TextDirection textDirection = TextDirection::ltr;
    WidgetRef child{};
  };
  explicit Directionality(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const InheritedWidget& old) const override {
    return static_cast<const Directionality&>(old).props.textDirection != props.textDirection;
  }
  /// The nearest direction, left-to-right without one.
  static TextDirection of(BuildContext& context);
  static std::optional<TextDirection> maybeOf(BuildContext& context);
  Props props;
};

}  // namespace tarvik::engine
