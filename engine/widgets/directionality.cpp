#include "engine/widgets/directionality.hpp"

namespace tarvik::engine {

TextDirection Directionality::of(BuildContext& context) { return maybeOf(context).value_or(TextDirection::ltr); }

std::optional<TextDirection> Directionality::maybeOf(BuildContext& context) {
  auto* d = context.dependOnInheritedWidgetOfExactType<Directionality>();
  return d ? std::optional(d->props.textDirection) : std::nullopt;
}

}  // namespace tarvik::engine
