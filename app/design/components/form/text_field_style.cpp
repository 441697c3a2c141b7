#include "app/design/components/form/text_field_style.hpp"

#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/core_style_resolution.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::kit {

namespace text_field_style_detail {

bool has(const FieldStates& s, WidgetState w) { return s.count(w) > 0; }

engine::TextAlign toolkitAlign(CoreTextAlign a) {
  switch (a) {
    case CoreTextAlign::start: return engine::TextAlign::start;
    case CoreTextAlign::end: return engine::TextAlign::end;
    case CoreTextAlign::center: return engine::TextAlign::center;
    case CoreTextAlign::justify: return engine::TextAlign::justify;
    case CoreTextAlign::left: return engine::TextAlign::left;
    case CoreTextAlign::right: return engine::TextAlign::right;
  }
  return engine::TextAlign::start;
}

}  // namespace text_field_style_detail

engine::Color blendSourceOver(engine::Color under, engine::Color over) {
  const double ao = over.alpha() / 255.0;
  const double au = under.alpha() / 255.0;
  const double a = ao + au * (1 - ao);
  if (a <= 0) return engine::Color(0);
  const auto channel = [&](int o, int u) {
    return int(std::lround(std::clamp((o * ao + u * au * (1 - ao)) / a, 0.0, 255.0)));
  };
  return engine::Color::fromARGB(int(std::lround(a * 255)), channel(over.red(), under.red()),
                                 channel(over.green(), under.green()), channel(over.blue(), under.blue()));
}

engine::Color ResolvedTextField::borderColor(const FieldStates& s) const {
  using text_field_style_detail::has;
  const Paint& p = paint;
  engine::Color c;
  const bool focused = has(s, WidgetState::focused);
  const bool hovered = has(s, WidgetState::hovered);
  if (has(s, WidgetState::disabled)) {
    c = p.disabledBorder;
  } else if (focused) {
    c = p.focusBorder;
  } else if (hovered) {
    c = p.hoverBorder;
  } else {
    c = p.border;
  }
  if (!focused && !hovered && p.styleBorder) c = *p.styleBorder;
  return p.clearStroke ? engine::Color(0) : c;
}

engine::BoxDecoration ResolvedTextField::decoration(const FieldStates& s) const {
  using text_field_style_detail::has;
  const Paint& p = paint;
  engine::Color fill;
  if (p.styleFill) {
    fill = *p.styleFill;
  } else if (has(s, WidgetState::disabled)) {
    fill = p.disabledFill;
  } else if (has(s, WidgetState::hovered) || has(s, WidgetState::pressed)) {
    fill = p.hoverFill.value_or(p.fill);
  } else {
    fill = p.fill;
  }
  if (p.surfaceOpacity) fill = fill.scaleAlpha(*p.surfaceOpacity);
  if (p.stateLayer && !has(s, WidgetState::disabled) && fill.alpha() > 0) {
    std::optional<double> opacity;
    if (has(s, WidgetState::pressed)) {
      opacity = p.stateLayer->pressed;
    } else if (has(s, WidgetState::focused)) {
      opacity = p.stateLayer->focus;
    } else if (has(s, WidgetState::hovered)) {
      opacity = p.stateLayer->hover;
    }
    if (opacity && *opacity > 0) fill = blendSourceOver(fill, p.stateLayerColor.withOpacity(*opacity));
  }
  engine::BoxDecoration d{.color = fill, .borderRadius = borderRadius};
  if (p.borderWidth > 0) d.border = engine::Border::all(borderColor(s), p.borderWidth);
  return d;
}

std::optional<engine::BoxDecoration> ResolvedTextField::activeDecoration(const FieldStates& s) const {
  using text_field_style_detail::has;
  if (!paint.widensOnFocus || has(s, WidgetState::disabled) || !has(s, WidgetState::focused)) return std::nullopt;
  const engine::Color c = borderColor(s);
  if (c.alpha() == 0) return std::nullopt;
  return engine::BoxDecoration{.border = engine::Border::all(c, paint.focusedBorderWidth), .borderRadius = borderRadius};
}

engine::TextStyle ResolvedTextField::valueTextStyle(const FieldStates& s) const {
  engine::TextStyle out = paint.valueStyle;
  if (!paint.valueColorFixed)
    out.color = text_field_style_detail::has(s, WidgetState::disabled) ? paint.disabledValueColor : paint.valueColor;
  return out;
}

ResolvedTextField resolveTextField(engine::BuildContext& context, bool enabled, bool invalid, bool singleLine,
                                   CoreComponentSize size, const std::optional<CoreTextFieldStyle>& style,
                                   std::optional<CoreTextFieldVariant> variant) {
  const ThemeData& theme = Theme::of(context);
  const double k = theme.scaling();
  const CoreSurfaceGeometryConstraint& geometry = theme.geometry();
  const auto& scheme = theme.colorScheme();
  const auto color = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(scheme.resolve(c)); };

  const CoreTextFieldVariant effective = coreTextFieldVariantOf(enabled, invalid, variant);
  const CoreTextFieldVariantStyle& v = CoreTextFieldVariantStyle::defaultsByVariant().at(effective);
  const CoreTextFieldStyle s = resolveStyleChain(CoreTextFieldStyle{}, {std::optional<CoreTextFieldStyle>{}, std::optional<CoreTextFieldStyle>{}, style});
  const CoreTextFieldStyle& row = resolveSizeRow(CoreTextFieldStyle::defaultsBySize(), size);

  ResolvedTextField out;
  ResolvedTextField::Paint& p = out.paint;

  const std::optional<CoreSurfaceToken> token = theme.surfaceFor(CoreSurfaceRole::content, SurfaceDepth::of(context));
  if (token) p.surfaceOpacity = CoreSurfaceTokenOpacityIn::opacityIn(*token, theme);

  // Text styles.
  const double iconSize = (s.iconStyle && s.iconStyle->size ? *s.iconStyle->size : *row.iconStyle->size);
  const CoreTextStyle base = s.textStyle ? *s.textStyle : row.textStyle.value_or(CoreTextStyle{});
  const CoreTextStyle placeholderBase = base.merge(s.placeholderTextStyle);
  const CoreTextStyle valueBase = base.merge(s.valueTextStyle);
  const CoreTextStyle error =
      CoreTextStyle{.token = CoreTextStyleToken::bodyXs}.merge(row.errorTextStyle).merge(s.errorTextStyle);
  out.labelStyle = CoreFormLabelStyle{.textStyle = s.labelTextStyle,
                                      .disabledColor = CoreColor(CoreColorToken::onSurfaceSubtle)};
  out.affixIcons = {.size = iconSize * k, .color = color(CoreColor(CoreColorToken::onSurfaceSubtle))};

  // Corners.
  CoreBorderRadius radius;
  if (s.borderRadius) {
    radius = *s.borderRadius;
  } else {
    const double r = geometry.borderRadius(*row.borderRadius).topLeft * theme.radiusScaling();
    radius = CoreBorderRadius::circular(r);
  }
  out.borderRadius = CoreBorderRadiusToToolkit::toValue(radius, geometry) * k;

  // Borders.
  p.borderWidth = resolveSurfaceStrokeWidth(theme, s.borderWidth.value_or(1));
  p.focusedBorderWidth = resolveSurfaceStrokeWidth(theme, s.focusBorderWidth.value_or(1));
  p.widensOnFocus = effective != CoreTextFieldVariant::plain && p.focusedBorderWidth > p.borderWidth;

  // Caret.
  out.cursorWidth = 2 * k;
  out.cursorRadius = geometry.borderRadius(CoreBorderRadius::circular(2)).topLeft * k;

  // Paddings and gaps.
  CoreEdgeInsets padding = CoreTextFieldStyle::contentPaddingFor(s.minHeight, s.height, *row.contentPadding,
                                                                 singleLine, s.contentPadding);
  if (!s.contentPadding && v.horizontalPadding)
    padding = padding.copyWith({.left = *v.horizontalPadding, .right = *v.horizontalPadding});
  const CoreEdgeInsets labelPadding =
      s.labelPadding ? *s.labelPadding : row.labelPadding.value_or(CoreEdgeInsets{0, 0, 0, 6});
  const CoreEdgeInsets errorPadding =
      s.errorPadding ? *s.errorPadding : row.errorPadding.value_or(CoreEdgeInsets{0, 6, 0, 0});
  const auto insets = [&](const CoreEdgeInsets& e) { return CoreEdgeInsetsToToolkit::toGeometry(e, geometry) * k; };
  out.contentPadding = insets(padding);
  out.labelPadding = insets(labelPadding);
  out.errorPadding = insets(errorPadding);
  out.scrollPadding = insets(CoreEdgeInsets{20, 20, 20, 20});
  out.affixGap = s.iconGap.value_or(8) * k;
  out.textAlign = text_field_style_detail::toolkitAlign(s.textAlign.value_or(CoreTextAlign::start));

  // Border colours.
  p.border = color(v.borderColor);
  p.disabledBorder = color(v.disabledBorderColor);
  p.focusBorder = color(s.focusBorderColor.value_or(v.focusBorderColor));
  p.hoverBorder = color(s.hoverBorderColor ? *s.hoverBorderColor : v.hoverBorderColor.value_or(v.borderColor));
  if (s.borderColor) p.styleBorder = color(*s.borderColor);
  p.clearStroke = resolveSurfaceStroke(theme, engine::Color::black(), CoreSurfaceRole::content).alpha() == 0;

  // Fill and state layer.
  p.fill = color(v.fillColor);
  if (v.hoverFillColor) p.hoverFill = color(*v.hoverFillColor);
  p.disabledFill = color(v.disabledFillColor);
  if (s.backgroundColor) p.styleFill = color(*s.backgroundColor);
  p.stateLayer = s.stateLayer ? s.stateLayer : v.stateLayer;
  p.stateLayerColor = color(CoreColor(CoreColorToken::onSurface));

  // Toolkit text styles.
  out.placeholderStyle = CoreTextStyleToToolkit::toValue(
      placeholderBase, theme,
      placeholderBase.color ? color(*placeholderBase.color)
                            : color(CoreColor(enabled ? CoreColorToken::placeholder : CoreColorToken::disabledContent)));
  out.affixTextStyle = CoreTextStyleToToolkit::toValue(base, theme, color(CoreColor(CoreColorToken::onSurfaceSubtle)));
  out.errorTextStyle = CoreTextStyleToToolkit::toValue(
      error, theme, error.color ? color(*error.color) : color(CoreColor(CoreColorToken::error)));
  p.valueStyle = CoreTextStyleToToolkit::toValue(valueBase, theme);
  p.valueColorFixed = valueBase.color.has_value();
  if (valueBase.color) p.valueStyle.color = color(*valueBase.color);
  p.valueColor = color(CoreColor(CoreColorToken::onSurface));
  p.disabledValueColor = color(CoreColor(CoreColorToken::disabledContent));

  out.cursorColor = color(CoreColor(CoreColorToken::primary));
  out.selectionColor = color(CoreColor(CoreColorToken::primary).scaleAlpha(0.2));
  out.backgroundCursorColor = color(CoreColor(CoreColorToken::outline));

  // Focus ring: follows the field's corners and focus colour unless the style says else.
  const std::optional<CoreFocusOutlineStyle>& ring = s.focusOutlineStyle;
  out.focusOutlineStyle = CoreFocusOutlineStyle{.offset = 4.0, .borderColor = CoreColor(CoreColorToken::focusRing),
                                                .width = 2.0, .gapColor = CoreColor(0x00000000)}
                              .merge(ring);
  out.focusOutlineStyle.borderRadius = ring && ring->borderRadius ? *ring->borderRadius : radius;
  out.focusOutlineStyle.borderColor =
      ring && ring->borderColor ? *ring->borderColor : s.focusBorderColor.value_or(v.focusBorderColor);

  // Heights.
  if (s.height) out.height = *s.height * k;
  if (s.minHeight) {
    out.minHeight = *s.minHeight * k;
  } else if (!s.height && row.height) {
    out.minHeight = *row.height * k;
  }

  // Glass surface.
  engine::Color glassFill = color(s.backgroundColor.value_or(v.fillColor));
  if (p.surfaceOpacity) glassFill = glassFill.scaleAlpha(*p.surfaceOpacity);
  if (glassFill.alpha() > 0) {
    if (token) {
      out.blurRadius = token->blurRadius;
      out.saturation = token->saturation;
      out.backdropBrightness = CoreSurfaceTokenBrightnessIn::backdropBrightnessIn(*token, theme);
    }
    out.sheen = resolveSurfaceSheen(theme, CoreSurfaceRole::content);
  }
  return out;
}

engine::BoxConstraints textFieldHeightConstraints(std::optional<double> height, std::optional<double> minHeight) {
  if (height) {
    const double h = minHeight ? std::max(*height, *minHeight) : *height;
    return {.minWidth = 0, .maxWidth = engine::kInfinity, .minHeight = h, .maxHeight = h};
  }
  return {.minWidth = 0, .maxWidth = engine::kInfinity, .minHeight = minHeight.value_or(0),
          .maxHeight = engine::kInfinity};
}

}  // namespace tarvik::kit
