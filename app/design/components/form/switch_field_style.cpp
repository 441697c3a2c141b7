#include "app/design/components/form/switch_field_style.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

namespace tarvik::kit {

ResolvedSwitchField resolveSwitchField(engine::BuildContext& context, bool enabled,
                                       const std::optional<CoreSwitchFieldStyle>& style) {
  const ThemeData& theme = Theme::of(context);
  const auto& scheme = theme.colorScheme();
  const CoreSwitchFieldStyle s = resolveStyleChain(CoreSwitchFieldStyle{}, {style});
  const auto text = [&](const CoreTextStyle& t) {
    return CoreTextStyleToToolkit::toValue(t, theme, CoreColorToToolkit::toValue(scheme.resolve(*t.color)));
  };
  const CoreTextStyle description{.token = CoreTextStyleToken::labelSmall,
                                  .color = CoreColor(CoreColorToken::onSurfaceSubtle)};
  ResolvedSwitchField out;
  out.gap = CoreGapStyle{.gap = 12.0};
  out.clickableStyle = CoreClickableStyle{.disabledOpacity = 1.0};
  out.descriptionGap = CoreGapStyle{.gap = 2.0};
  if (enabled) {
    out.labelStyle = text(CoreSwitchFieldStyle::defaultLabelTextStyle().merge(s.labelTextStyle));
    out.descriptionStyle = text(description.merge(s.descriptionTextStyle));
  } else {
    out.labelStyle = text(CoreSwitchFieldStyle::defaultDisabledLabelTextStyle());
    out.descriptionStyle = text(description);
  }
  out.accentColor = s.activeColor.value_or(CoreColor(CoreColorToken::primary));
  out.trackColor = CoreColor(CoreColorToken::surfaceContainerHighest);
  return out;
}

}  // namespace tarvik::kit
