#include "app/design/components/form/text_field_style.hpp"

#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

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

void resolveFieldGlass(ResolvedTextField& out, const ThemeData& theme, const std::optional<CoreSurfaceToken>& token,
                       engine::Color fill) {
  if (out.paint.surfaceOpacity) fill = fill.scaleAlpha(*out.paint.surfaceOpacity);
  if (fill.alpha() <= 0) return;
  if (token) {
    out.blurRadius = token->blurRadius;
    out.saturation = token->saturation;
    out.backdropBrightness = CoreSurfaceTokenBrightnessIn::backdropBrightnessIn(*token, theme);
  }
  out.sheen = resolveSurfaceSheen(theme, CoreSurfaceRole::content);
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

namespace text_field_style_detail {

/// The theme and merged style of one field, read once, with one step per part of the
/// resolved field.
struct FieldResolver {
  const ThemeData& theme;
  double k;
  const CoreSurfaceGeometryConstraint& geometry;
  const ResolvedColorScheme& scheme;
  CoreTextFieldVariant effective;
  const CoreTextFieldVariantStyle& v;
  CoreTextFieldStyle s;
  const CoreTextFieldStyle& row;
  std::optional<CoreSurfaceToken> token;

  FieldResolver(engine::BuildContext& context, bool enabled, bool invalid, CoreComponentSize size,
                const std::optional<CoreTextFieldStyle>& style, std::optional<CoreTextFieldVariant> variant)
      : theme(Theme::of(context)),
        k(theme.scaling()),
        geometry(theme.geometry()),
        scheme(theme.colorScheme()),
        effective(coreTextFieldVariantOf(enabled, invalid, variant)),
        v(CoreTextFieldVariantStyle::defaultsByVariant().at(effective)),
        s(resolveStyleChain(CoreTextFieldStyle{},
                            {std::optional<CoreTextFieldStyle>{}, std::optional<CoreTextFieldStyle>{}, style})),
        row(resolveSizeRow(CoreTextFieldStyle::defaultsBySize(), size)),
        token(theme.surfaceFor(CoreSurfaceRole::content, SurfaceDepth::of(context))) {}

  engine::Color color(const CoreColor& c) const { return CoreColorToToolkit::toValue(scheme.resolve(c)); }
  engine::EdgeInsets insets(const CoreEdgeInsets& e) const { return CoreEdgeInsetsToToolkit::toGeometry(e, geometry) * k; }

  /// The corners, the border widths and the caret; returns the field's radius, which the
  /// focus ring follows.
  CoreBorderRadius cornersAndBorders(ResolvedTextField& out) const {
    ResolvedTextField::Paint& p = out.paint;
    CoreBorderRadius radius;
    if (s.borderRadius) {
      radius = *s.borderRadius;
    } else {
      const double r = geometry.borderRadius(*row.borderRadius).topLeft * theme.radiusScaling();
      radius = CoreBorderRadius::circular(r);
    }
    out.borderRadius = CoreBorderRadiusToToolkit::toValue(radius, geometry) * k;

    p.borderWidth = resolveSurfaceStrokeWidth(theme, s.borderWidth.value_or(1));
    p.focusedBorderWidth = resolveSurfaceStrokeWidth(theme, s.focusBorderWidth.value_or(1));
    p.widensOnFocus = effective != CoreTextFieldVariant::plain && p.focusedBorderWidth > p.borderWidth;

    out.cursorWidth = 2 * k;
    out.cursorRadius = geometry.borderRadius(CoreBorderRadius::circular(2)).topLeft * k;
    return radius;
  }

  void spacing(ResolvedTextField& out, bool singleLine) const {
    CoreEdgeInsets padding = CoreTextFieldStyle::contentPaddingFor(s.minHeight, s.height, *row.contentPadding,
                                                                   singleLine, s.contentPadding);
    if (!s.contentPadding && v.horizontalPadding)
      padding = padding.copyWith({.left = *v.horizontalPadding, .right = *v.horizontalPadding});
    const CoreEdgeInsets labelPadding =
        s.labelPadding ? *s.labelPadding : row.labelPadding.value_or(CoreEdgeInsets{0, 0, 0, 6});
    const CoreEdgeInsets errorPadding =
        s.errorPadding ? *s.errorPadding : row.errorPadding.value_or(CoreEdgeInsets{0, 6, 0, 0});
    out.contentPadding = insets(padding);
    out.labelPadding = insets(labelPadding);
    out.errorPadding = insets(errorPadding);
    out.scrollPadding = insets(CoreEdgeInsets{20, 20, 20, 20});
    out.affixGap = s.iconGap.value_or(8) * k;
    out.textAlign = toolkitAlign(s.textAlign.value_or(CoreTextAlign::start));
  }

  /// The border and fill colours for each state, and the state layer.
  void surfaceColours(ResolvedTextField& out) const {
    ResolvedTextField::Paint& p = out.paint;
    if (token) p.surfaceOpacity = CoreSurfaceTokenOpacityIn::opacityIn(*token, theme);
    p.border = color(v.borderColor);
    p.disabledBorder = color(v.disabledBorderColor);
    p.focusBorder = color(s.focusBorderColor.value_or(v.focusBorderColor));
    p.hoverBorder = color(s.hoverBorderColor ? *s.hoverBorderColor : v.hoverBorderColor.value_or(v.borderColor));
    if (s.borderColor) p.styleBorder = color(*s.borderColor);
    p.clearStroke = resolveSurfaceStroke(theme, engine::Color::black(), CoreSurfaceRole::content).alpha() == 0;

    p.fill = color(v.fillColor);
    if (v.hoverFillColor) p.hoverFill = color(*v.hoverFillColor);
    p.disabledFill = color(v.disabledFillColor);
    if (s.backgroundColor) p.styleFill = color(*s.backgroundColor);
    p.stateLayer = s.stateLayer ? s.stateLayer : v.stateLayer;
    p.stateLayerColor = color(CoreColor(CoreColorToken::onSurface));
  }

  /// The label, affix, placeholder, error and value styles, and the caret and selection
  /// colours.
  void text(ResolvedTextField& out, bool enabled) const {
    ResolvedTextField::Paint& p = out.paint;
    const double iconSize = (s.iconStyle && s.iconStyle->size ? *s.iconStyle->size : *row.iconStyle->size);
    const CoreTextStyle base = s.textStyle ? *s.textStyle : row.textStyle.value_or(CoreTextStyle{});
    const CoreTextStyle placeholderBase = base.merge(s.placeholderTextStyle);
    const CoreTextStyle valueBase = base.merge(s.valueTextStyle);
    const CoreTextStyle error =
        CoreTextStyle{.token = CoreTextStyleToken::bodyXs}.merge(row.errorTextStyle).merge(s.errorTextStyle);
    out.labelStyle = CoreFormLabelStyle{.textStyle = s.labelTextStyle,
                                        .disabledColor = CoreColor(CoreColorToken::onSurfaceSubtle)};
    out.affixIcons = {.size = iconSize * k, .color = color(CoreColor(CoreColorToken::onSurfaceSubtle))};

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
  }

  /// The focus ring follows the field's corners and focus colour unless the style says else.
  void focusRing(ResolvedTextField& out, const CoreBorderRadius& radius) const {
    const std::optional<CoreFocusOutlineStyle>& ring = s.focusOutlineStyle;
    out.focusOutlineStyle = CoreFocusOutlineStyle{.offset = 4.0, .borderColor = CoreColor(CoreColorToken::focusRing),
                                                  .width = 2.0, .gapColor = CoreColor(0x00000000)}
                                .merge(ring);
    out.focusOutlineStyle.borderRadius = ring && ring->borderRadius ? *ring->borderRadius : radius;
    out.focusOutlineStyle.borderColor =
        ring && ring->borderColor ? *ring->borderColor : s.focusBorderColor.value_or(v.focusBorderColor);
  }

  void heights(ResolvedTextField& out) const {
    if (s.height) out.height = *s.height * k;
    if (s.minHeight) {
      out.minHeight = *s.minHeight * k;
    } else if (!s.height && row.height) {
      out.minHeight = *row.height * k;
    }
  }
};

}  // namespace text_field_style_detail

ResolvedTextField resolveTextField(engine::BuildContext& context, bool enabled, bool invalid, bool singleLine,
                                   CoreComponentSize size, const std::optional<CoreTextFieldStyle>& style,
                                   std::optional<CoreTextFieldVariant> variant) {
  const text_field_style_detail::FieldResolver resolver(context, enabled, invalid, size, style, variant);
  ResolvedTextField out;
  const CoreBorderRadius radius = resolver.cornersAndBorders(out);
  resolver.spacing(out, singleLine);
  resolver.surfaceColours(out);
  resolver.text(out, enabled);
  resolver.focusRing(out, radius);
  resolver.heights(out);
  resolveFieldGlass(out, resolver.theme, resolver.token,
                    resolver.color(resolver.s.backgroundColor.value_or(resolver.v.fillColor)));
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
