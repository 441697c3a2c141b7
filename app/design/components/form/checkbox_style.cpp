#include "app/design/components/form/checkbox_style.hpp"

#include "app/design/components/form/choice_parts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include <chrono>

namespace tarvik::kit {

ResolvedCheckbox resolveCheckbox(engine::BuildContext& context, const std::optional<CoreCheckboxStyle>& style,
                                 CoreComponentSize size) {
  using namespace std::chrono_literals;
  const ThemeData& theme = Theme::of(context);
  const auto& scheme = theme.colorScheme();
  const double k = theme.scaling();
  const CoreCheckboxStyle s = resolveStyleChain(CoreCheckboxStyle{}, {style});
  const CoreCheckboxStyle& row = resolveSizeRow(CoreCheckboxStyle::defaultsBySize(), size);
  const auto color = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(scheme.resolve(c)); };
  const auto token = [](CoreColorToken t) { return CoreColor(t); };

  ResolvedCheckbox out;
  const double iconSize =
      s.checkSize.value_or(s.iconStyle && s.iconStyle->size ? *s.iconStyle->size : row.checkSize.value_or(10));
  out.iconStyle = CoreIconStyle{.size = iconSize, .color = token(CoreColorToken::onPrimary)}.merge(s.iconStyle);
  out.disabledIconStyle = out.iconStyle;
  out.disabledIconStyle.color = s.disabledCheckColor.value_or(token(CoreColorToken::disabledContent));
  out.indicatorColor = color(*out.iconStyle.color);
  out.disabledIndicatorColor = color(*out.disabledIconStyle.color);

  // A colour the style gives its texts holds in both looks.
  const auto text = [&](const std::optional<CoreTextStyle>& rowStyle, const std::optional<CoreTextStyle>& own,
                        CoreColorToken fallback) {
    const CoreTextStyle merged = CoreTextStyle{.token = CoreTextStyleToken::bodySmall}.merge(rowStyle).merge(own);
    return CoreTextStyleToToolkit::toValue(merged, theme, color(merged.color.value_or(token(fallback))));
  };
  out.labelStyle = text(row.labelStyle, s.labelStyle, CoreColorToken::onSurface);
  out.disabledLabelStyle = text(row.labelStyle, s.labelStyle, CoreColorToken::disabledContent);
  out.descriptionStyle = text(row.descriptionStyle, s.descriptionStyle, CoreColorToken::onSurfaceVariant);
  out.disabledDescriptionStyle = text(row.descriptionStyle, s.descriptionStyle, CoreColorToken::disabledContent);

  const double box = s.boxSize.value_or(row.boxSize.value_or(16)) * k;
  out.indicatorWidth = s.indeterminateWidth.value_or(row.indeterminateWidth.value_or(8)) * k;
  out.indicatorHeight = 1.25 * k;
  const CoreBorderRadius radius = s.borderRadius.value_or(CoreBorderRadius::circular(4));
  out.indicatorRadius = engine::BorderRadius::circular(9999);
  out.duration = resolveMotionDuration(context, 300ms);
  out.gap = row.gap.value_or(CoreGapStyle{.gap = 8.0}).merge(s.gap);
  out.focusOutlineStyle = CoreFocusOutlineStyle{.offset = 4,
                                                .borderRadius = radius,
                                                .borderColor = token(CoreColorToken::focusRing),
                                                .width = 2,
                                                .gapColor = CoreColor(std::uint32_t{0}),
                                                .opacity = 1};
  out.clickableStyle = CoreClickableStyle{.disabledOpacity = 1.0};

  const ChoiceStateColors layers = resolveChoiceStateColors(theme);
  out.stateLayerColor = layers.rest;
  out.hoverLayerColor = layers.hover;
  out.pressedLayerColor = layers.pressed;
  out.stateLayerOutset = 4 * k;
  out.stateLayerRadius = CoreBorderRadiusToToolkit::toValue(CoreBorderRadius::circular(8), theme.geometry());

  const CoreOutlinedContainerStyle boxBase{.borderRadius = radius,
                                           .borderWidth = 1.0,
                                           .width = box,
                                           .height = box,
                                           .duration = std::chrono::duration_cast<std::chrono::microseconds>(out.duration)};
  out.checkedBoxStyle = boxBase.merge(CoreOutlinedContainerStyle{.backgroundColor = token(CoreColorToken::primary),
                                                                 .borderColor = token(CoreColorToken::primary),
                                                                 .backdropBlur = 0.0});
  out.uncheckedBoxStyle = boxBase.merge(CoreOutlinedContainerStyle{.backgroundColor = CoreColor(std::uint32_t{0}),
                                                                   .borderColor = token(CoreColorToken::outline)});
  out.disabledBoxStyle = boxBase.merge(CoreOutlinedContainerStyle{
      .backgroundColor = s.disabledBackgroundColor.value_or(token(CoreColorToken::disabledContainer)),
      .borderColor = s.disabledBorderColor.value_or(token(CoreColorToken::disabledOutline)),
      .backdropBlur = 0.0});
  out.descriptionGap = CoreGapStyle{.gap = 2.0};
  out.minHeight = s.minHeight.value_or(0) * k;
  return out;
}

}  // namespace tarvik::kit
