#include "app/design/components/form/form_label.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/text.hpp"

namespace tarvik::kit {

ResolvedFormLabel resolveFormLabel(engine::BuildContext& context, bool enabled,
                                   const std::optional<CoreFormLabelStyle>& style, CoreComponentSize size) {
  const ThemeData& theme = Theme::of(context);
  const CoreFormLabelStyle chain = resolveStyleChain(CoreFormLabelStyle{}, {std::optional<CoreFormLabelStyle>{}, style});
  const CoreFormLabelStyle& row = resolveSizeRow(CoreFormLabelStyle::defaultsBySize(), size);
  const CoreColor disabled = chain.disabledColor.value_or(CoreColor(CoreColorToken::disabledContent));

  CoreTextStyle base = row.textStyle.value_or(CoreTextStyle{});
  std::optional<CoreTextStyle> override = chain.textStyle;
  if (!enabled) {
    base.color = disabled;
    if (override) override->color = disabled;
  }
  const CoreTextStyle merged = base.merge(override);
  const std::optional<engine::Color> color =
      merged.color ? std::optional(CoreColorToToolkit::toValue(theme.colorScheme().resolve(*merged.color)))
                   : std::nullopt;
  return {.textStyle = CoreTextStyleToToolkit::toValue(merged, theme, color)};
}

engine::WidgetRef FormLabel::build(engine::BuildContext& context) const {
  const ResolvedFormLabel r = resolveFormLabel(context, props.enabled, props.style, props.size);
  return engine::DefaultTextStyle::merge(
      context, r.textStyle,
      engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                   .children = {engine::Flexible({.flex = 1, .child = props.child})}}));
}

}  // namespace tarvik::kit
