#include "app/design/components/theme/theme.hpp"

#include "platform/base/errors.hpp"

namespace tarvik::kit {

bool Theme::updateShouldNotify(const engine::InheritedWidget& old) const {
  return !(static_cast<const Theme&>(old).props.data == props.data);
}

engine::WidgetRef Theme::wrap(engine::BuildContext& context, engine::WidgetRef child) const {
  if (context.getInheritedWidgetOfExactType<Theme>() == this) return child;
  return Theme({.data = props.data, .child = std::move(child)});
}

const ThemeData& Theme::of(engine::BuildContext& context) {
  const ThemeData* data = maybeOf(context);
  if (!data) {
    throw platform::StateError("NO_THEME", "Theme::of() called with a context that has no Theme above it");
  }
  return *data;
}

const ThemeData* Theme::maybeOf(engine::BuildContext& context) {
  const Theme* theme = context.dependOnInheritedWidgetOfExactType<Theme>();
  return theme ? &theme->props.data : nullptr;
}

const ResolvedColorScheme& ThemeContext::colorScheme(engine::BuildContext& context) {
  return Theme::of(context).colorScheme();
}

}  // namespace tarvik::kit
