#include "app/design/components/theme/selectable_text.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/editing/editable_text.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::kit {

ResolvedSelectableText resolveSelectableText(engine::BuildContext& context,
                                             const std::optional<CoreSelectableTextStyle>& style) {
  const ThemeData& theme = Theme::of(context);
  const ResolvedColorScheme& scheme = theme.colorScheme();
  const CoreSelectableTextStyle resolved = resolveStyleChain<CoreSelectableTextStyle>(
      CoreSelectableTextStyle{}, {std::optional<CoreSelectableTextStyle>{}, style});
  const CoreTextStyle base{.token = CoreTextStyleToken::bodyMedium, .color = scheme.onSurface()};
  return ResolvedSelectableText{
      .cursorWidth = 2 * theme.scaling(),
      .selectionColor = CoreColorToToolkit::toValue(scheme.resolve(scheme.primaryContainer())),
      .textStyle = CoreTextStyleToToolkit::toValue(base.merge(resolved.textStyle), theme),
      .cursorColor = CoreColorToToolkit::toValue(scheme.resolve(scheme.primary())),
  };
}

engine::WidgetRef SelectableText::build(engine::BuildContext& context) const {
  const ResolvedSelectableText resolved = resolveSelectableText(context, props.style);
  // The engine's selectable text shows no cursor, so the cursor width and colour have no
  // place to go; the selection colour and the style do.
  return engine::SelectableText({
      .text = props.text,
      .style = engine::DefaultTextStyle::of(context).props.style.merge(resolved.textStyle),
      .selectionColor = resolved.selectionColor,
  });
}

}  // namespace tarvik::kit
