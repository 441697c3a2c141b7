#include "engine/scrolling/scroll_configuration.hpp"

#include <typeinfo>

namespace tarvik::engine {

bool ScrollConfiguration::updateShouldNotify(const InheritedWidget& old) const {
  const auto& before = static_cast<const ScrollConfiguration&>(old).props.behavior;
  const auto& now = props.behavior;
  if (before == now) return false;
  if (!before || !now) return true;
  return typeid(*before) != typeid(*now) || now->shouldNotify(*before);
}

const ScrollBehavior& ScrollConfiguration::of(BuildContext& context) {
  static const ScrollBehavior fallback;
  const auto* c = context.dependOnInheritedWidgetOfExactType<ScrollConfiguration>();
  return c && c->props.behavior ? *c->props.behavior : fallback;
}

}  // namespace tarvik::engine
