#include "app/design/components/form/radio_group_style.hpp"

#include "app/design/components/components/infra/surface_resolvers.hpp"
#include "app/design/components/form/choice_parts.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include <algorithm>
#include <chrono>

namespace tarvik::kit {

namespace radio_group_style_detail {

using namespace std::chrono_literals;

/// The style's own value, else the size row's, else `fallback`.
template <class Own, class FromRow, class Fallback>
auto pick(const Own& own, const FromRow& fromRow, Fallback fallback) {
  return own ? *own : fromRow ? *fromRow : fallback;
}

CoreColor token(CoreColorToken t) { return CoreColor(t); }

/// The theme, the merged style and the size row, read once, with one step per part of the
/// resolved group.
struct RadioGroupResolver {
  engine::BuildContext& context;
  const ThemeData& theme;
  double k;
  CoreRadioGroupStyle s;
  CoreRadioGroupStyle row;

  engine::Color color(const CoreColor& c) const { return CoreColorToToolkit::toValue(theme.colorScheme().resolve(c)); }
  std::chrono::microseconds stateDuration() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(resolveMotionDuration(context, 100ms));
  }

  engine::TextStyle text(CoreColorToken base, const std::optional<CoreTextStyle>& fromRow,
                         const std::optional<CoreTextStyle>& own, std::optional<CoreColorToken> forced) const {
    CoreTextStyle merged =
        CoreTextStyle{.token = CoreTextStyleToken::bodySmall, .color = token(base)}.merge(fromRow).merge(own);
    if (forced) merged.color = token(*forced);
    return CoreTextStyleToToolkit::toValue(merged, theme, color(*merged.color));
  }

  void labels(ResolvedRadioGroup& out) const {
    out.gap = row.labelGap.value_or(CoreGapStyle{}).merge(s.labelGap);
    out.labelStyle = text(CoreColorToken::onSurface, row.labelTextStyle, s.labelTextStyle, std::nullopt);
    out.disabledLabelStyle =
        text(CoreColorToken::onSurface, row.labelTextStyle, s.labelTextStyle, CoreColorToken::disabledContent);
    out.descriptionStyle =
        text(CoreColorToken::onSurfaceVariant, row.descriptionTextStyle, s.descriptionTextStyle, std::nullopt);
    out.disabledDescriptionStyle = text(CoreColorToken::onSurfaceVariant, row.descriptionTextStyle,
                                        s.descriptionTextStyle, CoreColorToken::disabledContent);
    out.dotDuration = resolveMotionDuration(context, 150ms);
    out.duration = stateDuration();
  }

  /// The ring, its dot and the state layer around it.
  void indicators(ResolvedRadioGroup& out) const {
    out.dotSize = pick(s.selectedDotSize, row.selectedDotSize, 0.0) * k;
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
                                     .duration = stateDuration()};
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
  }

  /// The card variant's surfaces: a selected card's thicker border comes out of its padding.
  void cards(ResolvedRadioGroup& out) const {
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
                                     .duration = stateDuration(),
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
  }
};

}  // namespace radio_group_style_detail

ResolvedRadioGroup resolveRadioGroup(engine::BuildContext& context, CoreRadioGroupVariant variant,
                                     CoreComponentSize size,
                                     const std::optional<CoreRadioGroupStyle>& radioGroupStyle) {
  const ThemeData& theme = Theme::of(context);
  const radio_group_style_detail::RadioGroupResolver resolver{
      .context = context,
      .theme = theme,
      .k = theme.scaling(),
      .s = resolveStyleChain(CoreRadioGroupStyle{}, {radioGroupStyle}),
      .row = CoreRadioGroupStyle::sizeDefaultsFor(variant, size)};
  ResolvedRadioGroup out;
  resolver.labels(out);
  resolver.indicators(out);
  resolver.cards(out);
  return out;
}

}  // namespace tarvik::kit
