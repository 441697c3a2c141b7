#include "app/run/preview/preview_view_parts.hpp"

#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/widgets/text.hpp"

namespace tarvik::preview_parts {

engine::Color colour(engine::BuildContext& context, const CoreColor& (ResolvedColorScheme::*token)() const) {
  return kit::CoreColorToToolkit::toValue((kit::Theme::of(context).colorScheme().*token)());
}

engine::Key keyed(std::string name) { return engine::ValueKey(std::move(name)); }

engine::WidgetRef icon(std::string name, double size, std::optional<engine::Color> colour) {
  CoreIconStyle style{.size = size};
  if (colour) style.color = CoreColor(colour->value);
  return kit::Icon({.name = {"lucide", std::move(name)}, .style = style});
}

engine::WidgetRef smallText(std::string text, std::optional<engine::Color> colour, bool bold) {
  engine::TextStyle style{.fontSize = 12};
  if (colour) style.color = *colour;
  if (bold) style.fontWeight = engine::FontWeight::w600;
  return engine::Text({.text = std::move(text), .style = style});
}

engine::TextStyle monoStyle(double size) {
  return {.fontFamily = std::string("packages/ui/D2Coding"),
          .fontFamilyFallback = std::vector<std::string>{"Geist Mono", "Pretendard"},
          .fontSize = size};
}

}  // namespace tarvik::preview_parts
