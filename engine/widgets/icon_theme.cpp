#include "engine/widgets/icon_theme.hpp"

namespace tarvik::engine {

IconThemeData IconTheme::of(BuildContext& context) {
  const auto* theme = context.dependOnInheritedWidgetOfExactType<IconTheme>();
  return theme ? theme->props.data : IconThemeData{};
}

WidgetRef IconTheme::merge(BuildContext& context, const IconThemeData& data, WidgetRef child) {
  const auto* ambient = context.getInheritedWidgetOfExactType<IconTheme>();
  const IconThemeData base = ambient ? ambient->props.data : IconThemeData{};
  return IconTheme({.data = base.merge(data), .child = std::move(child)});
}

}  // namespace tarvik::engine
