#include "app/design/components/form/radio_group_style.hpp"

#include "app/design/components/components/infra/surface_resolvers.hpp"
#include "app/design/components/form/choice_parts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/core_style_resolution.hpp"

#include <algorithm>
#include <chrono>

namespace tarvik::kit {

ResolvedRadioGroup resolveRadioGroup(engine::BuildContext& context, CoreRadioGroupVariant variant,
                                     CoreComponentSize size,
                                     const std::optional<CoreRadioGroupStyle>& radioGroupStyle) {
  using namespace std::chrono_literals;
  const ThemeData& theme = Theme::of(context);
  const auto& scheme = theme.colorScheme();
  const double k = theme.scaling();
  const CoreRadioGroupStyle s = resolveStyleChain(CoreRadioGroupStyle{}, {radioGroupStyle});
  const CoreRadioGroupStyle row = CoreRadioGroupStyle::sizeDefaultsFor(variant, size);
  const auto color = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(scheme.resolve(c)); };
  const auto token = [](CoreColorToken t) { return CoreColor(t); };
  const auto pick = [](const auto& own, const auto& fromRow, auto fallback) {
    return own ? *own : fromRow ? *fromRow : fallback;
  };

  ResolvedRadioGroup out;
  out.dotSize = pick(s.selectedDotSize, row.selectedDotSize, 0.0) * k;
  out.gap = row.labelGap.value_or(CoreGapStyle{}).merge(s.labelGap);
  const auto text = [&](CoreColorToken base, const std::optional<CoreTextStyle>& fromRow,
                        const std::optional<CoreTextStyle>& own, std::optional<CoreColorToken> forced) {
    CoreTextStyle merged =
        CoreTextStyle{.token = CoreTextStyleToken::bodySmall, .color = token(base)}.merge(fromRow).merge(own);
    if (forced) merged.color = token(*forced);
    return CoreTextStyleToToolkit::toValue(merged, theme, color(*merged.color));
  };
  out.labelStyle = text(CoreColorToken::onSurface, row.labelTextStyle, s.labelTextStyle, std::nullopt);
  out.disabledLabelStyle =
      text(CoreColorToken::onSurface, row.labelTextStyle, s.labelTextStyle, CoreColorToken::disabledContent);
  out.descriptionStyle =
      text(CoreColorToken::onSurfaceVariant, row.descriptionTextStyle, s.descriptionTextStyle, std::nullopt);
  out.disabledDescriptionStyle = text(CoreColorToken::onSurfaceVariant, row.descriptionTextStyle,
                                      s.descriptionTextStyle, CoreColorToken::disabledContent);
  out.dotDuration = resolveMotionDuration(context, 150ms);
  out.duration = std::chrono::duration_cast<std::chrono::microseconds>(resolveMotionDuration(context, 100ms));

  const double ring = pick(s.borderWidth, row.borderWidth, 1.0);
  const double selectedRing = pick(s.selectedBorderWidth, row.selectedBorderWidth, 4.0);
  const double indicator = pick(s.radioSize, row.radioSize, 16.0) * k;
  const CoreColor clear(std::uint32_t{0});
  const auto circle = [&](CoreColor fill, CoreColor border, double width, bool disabled) {
    CoreOutlinedContainerStyle out{.backgroundColor = fill,
                                   .borderColor = border,
                                   .borderRadius = CoreBorderRadius::circular(9999),
                                   .borderWidth = width,
                                   .width = indicator,
                                   .height = indicator,
                                   .duration = std::chrono::duration_cast<std::chrono::microseconds>(resolveMotionDuration(context, 100ms))};
    if (disabled) out.backdropBlur = 0.0;
    return out;
  };
  out.selectedIndicatorStyle = circle(clear, token(CoreColorToken::primary), selectedRing, false);
  out.indicatorStyle = circle(clear, token(CoreColorToken::outline), ring, false);
  out.disabledSelectedIndicatorStyle = circle(token(CoreColorToken::disabledContainer),
                                              token(CoreColorToken::disabledContent), selectedRing, true);
  out.disabledIndicatorStyle =
      circle(token(CoreColorToken::disabledContainer), token(CoreColorToken::disabledOutline), ring, true);
  out.dotColor = color(token(CoreColorToken::primary));
  out.disabledDotColor = color(token(CoreColorToken::disabledContent));

  const ChoiceStateColors layers = resolveChoiceStateColors(theme);
  out.stateLayerOutset = 4 * k;
  out.stateLayerColor = layers.rest;
  out.hoverLayerColor = layers.hover;
  out.pressedLayerColor = layers.pressed;

  const auto insets = [&](const CoreEdgeInsets& e) { return CoreEdgeInsetsToToolkit::toGeometry(e, theme.geometry()) * k; };
  out.cardPadding = insets(pick(s.cardPadding, row.cardPadding, CoreEdgeInsets::all(0)));
  const double cardBorder = s.cardBorderWidth.value_or(1.0);
  const double selectedCardBorder = std::max(s.selectedCardBorderWidth.value_or(2.0), cardBorder);
  if (s.selectedCardPadding) {
    out.selectedCardPadding = insets(*s.selectedCardPadding);
  } else {
    const double extra =
        resolveSurfaceStrokeWidth(theme, selectedCardBorder) - resolveSurfaceStrokeWidth(theme, cardBorder);
    const engine::EdgeInsets& p = out.cardPadding;
    out.selectedCardPadding = {std::max(0.0, p.left - extra), std::max(0.0, p.top - extra),
                               std::max(0.0, p.right - extra), std::max(0.0, p.bottom - extra)};
  }
  const CoreBorderRadius cardRadius = pick(s.cardRadius, row.cardRadius, CoreBorderRadius::circular(10));
  const CoreColor cardFill = s.cardColor.value_or(token(CoreColorToken::surface));
  const CoreColor selectedCardFill = s.selectedCardColor.value_or(token(CoreColorToken::primaryContainer));
  const auto card = [&](CoreColor fill, CoreColor border, double width, bool disabled) {
    CoreOutlinedContainerStyle out{.backgroundColor = fill,
                                   .borderColor = border,
                                   .borderRadius = cardRadius,
                                   .borderWidth = width,
                                   .duration = std::chrono::duration_cast<std::chrono::microseconds>(resolveMotionDuration(context, 100ms)),
                                   .clipBehavior = CoreClipBehavior::antiAlias};
    if (disabled) out.backdropBlur = 0.0;
    return out;
  };
  out.selectedCardStyle = card(selectedCardFill, s.selectedCardBorderColor.value_or(token(CoreColorToken::primary)),
                               selectedCardBorder, false);
  out.cardStyle =
      card(cardFill, s.cardBorderColor.value_or(token(CoreColorToken::outlineVariant)), cardBorder, false);
  out.disabledSelectedCardStyle =
      card(selectedCardFill, token(CoreColorToken::disabledOutline), selectedCardBorder, true);
  out.disabledCardStyle = card(cardFill, token(CoreColorToken::disabledOutline), cardBorder, true);
  out.focusOutlineStyle = CoreFocusOutlineStyle{.borderRadius = cardRadius};
  return out;
}

}  // namespace tarvik::kit
