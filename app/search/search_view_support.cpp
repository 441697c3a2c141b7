#include "app/search/search_view_support.hpp"

#include "app/design/components/components/control/button.hpp"
#include "app/design/components/components/icon/icon.hpp"
#include "app/design/components/display/empty_state.hpp"
#include "app/design/components/menu/tooltip.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::search_view {

engine::TextStyle text(engine::BuildContext& context, CoreTextStyleToken token, CoreColorToken colour) {
  const kit::ThemeData& theme = kit::Theme::of(context);
  return kit::CoreTextStyleToToolkit::toValue(CoreTextStyle{.token = token}, theme,
                                              kit::CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(colour))));
}

engine::Color color(engine::BuildContext& context, CoreColorToken token) {
  return kit::CoreColorToToolkit::toValue(kit::Theme::of(context).colorScheme().resolve(CoreColor(token)));
}

engine::Key key(std::string name) { return engine::ValueKey(std::move(name)); }

engine::WidgetRef line(std::string text, engine::TextStyle style, engine::Key key) {
  return engine::Text({.key = std::move(key),
                       .text = std::move(text),
                       .style = std::move(style),
                       .softWrap = false,
                       .overflow = engine::TextOverflow::ellipsis,
                       .maxLines = 1});
}

engine::WidgetRef iconAction(engine::BuildContext&, const IconAction& a) {
  const bool on = a.toggled.value_or(false);
  const auto iconColour = a.toggled ? (on ? CoreColorToken::primary : CoreColorToken::onSurfaceVariant)
                                    : CoreColorToken::onSurfaceVariant;
  engine::WidgetRef button = kit::Button(
      {.key = key(a.key),
       .child = kit::Icon({.name = {"lucide", a.glyph}, .style = CoreIconStyle{.size = a.iconSize, .color = CoreColor(iconColour)}}),
       .onPressed = a.onPressed,
       .enabled = a.enabled && static_cast<bool>(a.onPressed),
       .variant = on ? CoreButtonVariant::outline : CoreButtonVariant::ghost,
       .size = CoreComponentSize::xs,
       .shape = CoreButtonShape::square,
       .style = CoreButtonStyle{.height = a.side, .width = a.side, .minWidth = a.side, .padding = CoreEdgeInsets::all(0)}});
  std::string label = a.label;
  if (a.toggled) label += on ? " 켜짐" : " 꺼짐";
  engine::SemanticsProperties semantics{.label = label, .button = true};
  if (a.toggled) semantics.toggled = on;
  return engine::Semantics({.properties = semantics,
                            .excludeSemantics = true,
                            .child = kit::Tooltip({.message = a.label, .child = button})});
}

engine::WidgetRef compactEmptyState(std::string key, std::string title, std::string text, std::string buttonKey,
                                    std::string buttonLabel, std::function<void()> onPressed) {
  engine::WidgetRef action;
  if (!buttonLabel.empty()) {
    action = kit::Button({.key = search_view::key(std::move(buttonKey)),
                          .child = engine::Text({.text = std::move(buttonLabel)}),
                          .onPressed = std::move(onPressed),
                          .variant = CoreButtonVariant::secondary,
                          .size = CoreComponentSize::sm});
  }
  return engine::Center({.child = kit::EmptyState({.key = search_view::key(std::move(key)),
                                                   .title = engine::Text({.text = std::move(title)}),
                                                   .description = engine::Text({.text = std::move(text)}),
                                                   .variant = CoreEmptyStateVariant::compact,
                                                   .action = std::move(action)})});
}

}  // namespace tarvik::search_view
