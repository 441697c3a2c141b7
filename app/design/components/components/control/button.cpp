#include "app/design/components/components/control/button.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/components/infra/dashed_container.hpp"
#include "app/design/components/components/infra/focus_outline.hpp"
#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/layout/gap.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/data_scope.hpp"
#include "app/design/components/util/injected_cast.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_button_variant_style.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/text.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tarvik::kit {

namespace button_detail {

using namespace std::chrono_literals;
using engine::Color;
using S = WidgetState;

constexpr CoreCubicBezier kStateCurve{0.42, 0, 0.58, 1};

bool has(const WidgetStateSet& states, WidgetState s) { return states.contains(s); }

/// `top` drawn over `bottom` (source-over), as one colour.
Color alphaBlend(Color top, Color bottom) {
  const double a = top.opacity();
  if (a >= 1) return top;
  if (a <= 0) return bottom;
  const double b = bottom.opacity() * (1 - a);
  const double out = a + b;
  if (out <= 0) return Color::transparent();
  const auto channel = [&](int t, int u) { return static_cast<int>(std::lround((t * a + u * b) / out)); };
  return Color::fromARGB(static_cast<int>(std::lround(out * 255)), channel(top.red(), bottom.red()),
                         channel(top.green(), bottom.green()), channel(top.blue(), bottom.blue()));
}

engine::BorderRadius scaled(engine::BorderRadius r, double k) {
  const auto corner = [k](engine::Radius c) { return engine::Radius::elliptical(c.x * k, c.y * k); };
  return {corner(r.topLeft), corner(r.topRight), corner(r.bottomLeft), corner(r.bottomRight)};
}

/// Everything the state functions read, captured once per resolve.
struct Palette {
  CoreButtonVariantStyle variant;
  ResolvedColorScheme scheme;
  std::optional<double> materialOpacity{};
  // Resolved style overrides.
  std::optional<Color> backgroundOverride{};
  std::optional<Color> hoverBackgroundOverride{};
  std::optional<Color> borderOverride{};
  std::optional<Color> foregroundOverride{};
  std::optional<Color> hoverForegroundOverride{};
  std::optional<CoreColor> styleForeground{};
  std::optional<CoreColor> styleHoverForeground{};
  std::optional<CoreStateLayer> styleStateLayer{};
  double borderWidth = 0;
  engine::BorderRadius borderRadius{};
  bool clearStroke = false;  ///< the surface material draws its own edge
  engine::TextStyle textStyle{};

  Color resolve(const CoreColor& c) const { return CoreColorToToolkit::toValue(scheme.resolve(c)); }
  /// `c` in the surface material: its alpha scaled by the material's opacity.
  Color material(const CoreColor& c) const {
    return resolve(materialOpacity ? c.scaleAlpha(*materialOpacity) : c);
  }
  std::optional<Color> material(const std::optional<CoreColor>& c) const {
    if (!c) return std::nullopt;
    return material(*c);
  }

  /// The states that count for this variant: `selected` and `focused` only for variants
  /// that react to them.
  WidgetStateSet effective(const WidgetStateSet& states) const {
    WidgetStateSet out = states;
    if (!variant.selectable) out.erase(S::selected);
    if (!variant.fillsOnFocus) out.erase(S::focused);
    return out;
  }
  bool selectedRow(const WidgetStateSet& s) const {
    return has(s, S::selected) && variant.selectedBackgroundColor.has_value();
  }

  engine::BoxDecoration decoration(const WidgetStateSet& raw) const {
    const WidgetStateSet s = effective(raw);
    const auto& v = variant;
    const bool pressed = has(s, S::pressed);
    const bool hovered = has(s, S::hovered);
    const bool focused = has(s, S::focused);
    CoreColor fill = v.backgroundColor;
    std::optional<CoreColor> border = v.borderColor;
    const bool disabled = has(s, S::disabled);
    const bool selected = !disabled && selectedRow(s);
    if (disabled) {
      fill = v.disabledBackgroundColor.value_or(v.backgroundColor);
      border = v.disabledBorderColor;
    } else if (selected) {
      fill = *v.selectedBackgroundColor;
    } else if (pressed) {
      fill = v.pressedBackgroundColor.value_or(v.hoverBackgroundColor.value_or(v.backgroundColor));
      border = v.hoverBorderColor ? v.hoverBorderColor : v.borderColor;
    } else if (hovered || focused) {
      fill = focused && v.focusedBackgroundColor ? *v.focusedBackgroundColor
                                                  : v.hoverBackgroundColor.value_or(v.backgroundColor);
      border = v.hoverBorderColor ? v.hoverBorderColor : v.borderColor;
    }
    Color color = material(fill);

    if (!disabled && !selected) {
      const std::optional<CoreStateLayer> layer = styleStateLayer ? styleStateLayer : v.stateLayer;
      std::optional<double> opacity;
      if (layer && pressed) {
        opacity = layer->pressed;
      } else if (layer && hovered) {
        opacity = layer->hover;
      }
      if (opacity) {
        const Color tint = resolve(styleForeground.value_or(v.foregroundColor)).withOpacity(*opacity);
        color = alphaBlend(tint, material(v.backgroundColor));
      }
    }

    const bool active = pressed || hovered || focused;
    if (active && (hoverBackgroundOverride || backgroundOverride)) {
      color = hoverBackgroundOverride ? *hoverBackgroundOverride : *backgroundOverride;
    } else if (!active && backgroundOverride) {
      color = *backgroundOverride;
    }

    // A clear fill keeps the hue of the hover fill, so that a fade between the two does
    // not pass through grey.
    if (color.alpha() == 0) {
      const Color hue = hoverBackgroundOverride ? *hoverBackgroundOverride
                        : backgroundOverride    ? *backgroundOverride
                                                : material(v.hoverBackgroundColor.value_or(v.backgroundColor));
      color = hue.withAlpha(0);
    }

    engine::BoxDecoration out{.color = color, .borderRadius = borderRadius};
    std::optional<Color> borderColor = borderOverride;
    if (!borderColor && border) borderColor = resolve(*border);
    if (borderColor && borderWidth > 0) {
      out.border = engine::Border::all(clearStroke ? borderColor->withAlpha(0) : *borderColor, borderWidth);
    }
    return out;
  }

  Color foreground(const WidgetStateSet& raw) const {
    const WidgetStateSet s = effective(raw);
    const auto& v = variant;
    const bool pressed = has(s, S::pressed);
    const bool hovered = has(s, S::hovered);
    CoreColor c = v.foregroundColor;
    if (has(s, S::disabled)) {
      c = CoreColor(CoreColorToken::disabledContent);
    } else if (has(s, S::selected) && v.selectedForegroundColor) {
      c = *v.selectedForegroundColor;
    } else if (pressed) {
      c = v.pressedForegroundColor.value_or(v.hoverForegroundColor.value_or(v.foregroundColor));
    } else if (hovered) {
      c = v.hoverForegroundColor.value_or(v.foregroundColor);
    }
    if ((pressed || hovered) && (hoverForegroundOverride || foregroundOverride)) {
      return hoverForegroundOverride ? *hoverForegroundOverride : *foregroundOverride;
    }
    if (!(pressed || hovered) && foregroundOverride) return *foregroundOverride;
    return resolve(c);
  }

  engine::IconThemeData icon(const WidgetStateSet& raw, double size, const std::optional<CoreColor>& explicitColor) const {
    engine::IconThemeData out{.size = size};
    if (explicitColor) {
      out.color = resolve(*explicitColor);
      return out;
    }
    const WidgetStateSet s = effective(raw);
    const auto& v = variant;
    CoreColor c = v.foregroundColor;
    if (has(s, S::disabled)) {
      c = CoreColor(CoreColorToken::disabledContent);
    } else if (has(s, S::selected) && v.selectedForegroundColor) {
      c = *v.selectedForegroundColor;
    } else if (has(s, S::pressed)) {
      c = styleHoverForeground ? *styleHoverForeground
          : v.pressedForegroundColor ? *v.pressedForegroundColor
          : v.hoverIconColor         ? *v.hoverIconColor
                                     : v.hoverForegroundColor.value_or(v.foregroundColor);
    } else if (has(s, S::hovered)) {
      c = styleHoverForeground ? *styleHoverForeground
          : v.hoverIconColor   ? *v.hoverIconColor
                               : v.hoverForegroundColor.value_or(v.foregroundColor);
    } else {
      c = styleForeground ? *styleForeground : v.iconColor.value_or(v.foregroundColor);
    }
    out.color = resolve(c);
    return out;
  }
};

class ButtonState final : public engine::State<Button> {
 public:
  engine::WidgetRef build(engine::BuildContext& context) override;

 private:
  void handleHover(bool value) {
    if (value != hovered_) setState([&] { hovered_ = value; });
    if (const auto cb = widget().props.onHover) cb(value);
  }
  void handleFocus(bool value) {
    if (value != focused_) setState([&] { focused_ = value; });
  }
  void handlePressedChange(bool value) {
    if (value != pressed_) setState([&] { pressed_ = value; });
  }

  bool hovered_ = false;
  bool focused_ = false;
  bool pressed_ = false;
};

engine::WidgetRef ButtonState::build(engine::BuildContext& context) {
  const auto& p = widget().props;
  const ResolvedButton r = resolveButton(context, p.style, p.shape, p.size, p.variant);
  const bool enabled = widget().enabled();

  WidgetStateSet states;
  if (!enabled) states.insert(S::disabled);
  if (hovered_) states.insert(S::hovered);
  if (focused_) states.insert(S::focused);
  if (pressed_) states.insert(S::pressed);
  if (const auto* scope = DataScope<WidgetStatesData>::maybeOf(context);
      scope && scope->states.contains(S::selected)) {
    states.insert(S::selected);
  }

  engine::WidgetRef content;
  if (!p.leading && !p.trailing) {
    content = engine::Align({.alignment = p.alignment.value_or(engine::Alignment::center()),
                             .widthFactor = 1.0,
                             .heightFactor = 1.0,
                             .child = p.child});
  } else {
    engine::WidgetList row;
    if (p.leading) {
      row.push_back(p.leading);
      row.push_back(Gap({.style = r.gap}));
    }
    row.push_back(engine::Expanded(
        {.child = engine::Align({.alignment = p.alignment.value_or(engine::Alignment::centerStart()), .child = p.child})}));
    if (p.trailing) {
      row.push_back(Gap({.style = r.gap}));
      row.push_back(engine::IconTheme::merge(context, r.trailingIconTheme(states), p.trailing));
    }
    content = engine::IntrinsicHeight({.child = engine::Row({.mainAxisSize = p.expand ? engine::MainAxisSize::max
                                                                                      : engine::MainAxisSize::min,
                                                             .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                             .children = std::move(row)})});
    if (!p.expand) content = engine::IntrinsicWidth({.child = content});
  }

  content = engine::AnimatedContainer({.padding = r.padding,
                                       .decoration = r.decoration(states),
                                       .duration = r.duration,
                                       .curve = r.curve,
                                       .child = content});
  if ((r.blur && *r.blur > 0) || r.sheen) {
    content = SurfaceBlur({.blur = r.blur,
                           .saturation = r.saturation,
                           .backdropBrightness = r.backdropBrightness,
                           .sheen = r.sheen,
                           .refraction = Theme::of(context).surfaceRefraction(),
                           .borderRadius = r.borderRadius,
                           .child = content});
  }
  if (r.castShadows) {
    const bool sinks = r.shadowOffset != engine::Offset{};
    content = InjectedCast({.shadows = *r.castShadows,
                            .borderRadius = r.borderRadius,
                            .visible = !sinks || !(enabled && (pressed_ || hovered_)),
                            .duration = r.pressDuration,
                            .child = content});
  }
  content = engine::IconTheme::merge(context, r.iconTheme(states), content);
  content = engine::DefaultTextStyle::merge(context, r.textStyle(states), content);

  content = Clickable({.child = content,
                       .onPressed = p.onPressed,
                       .onHover = [this](bool v) { handleHover(v); },
                       .onFocus = [this](bool v) { handleFocus(v); },
                       .onPressedChange = [this](bool v) { handlePressedChange(v); },
                       .enabled = enabled,
                       .focusOutline = false,
                       .isButton = true,
                       .enableFeedback = true,
                       .hoverLift = true,
                       .focusNode = p.focusNode,
                       .style = CoreClickableStyle{
                           .pressedScale = r.pressedScale,
                           .pressedOffset = CoreOffset{r.shadowOffset.dx, r.shadowOffset.dy},
                           .disabledOpacity = 1.0,
                           .duration = std::chrono::duration_cast<std::chrono::microseconds>(r.pressDuration)}});

  content = FocusOutline({.visible = focused_ && !p.hideFocusOutline,
                          .shape = CoreFocusOutlineShape::rectangle,
                          .style = r.focusOutline,
                          .child = content});
  if (p.expand || r.width) {
    content = engine::SizedBox({.width = p.expand ? engine::kInfinity : *r.width, .child = content});
  }
  content = engine::ConstrainedBox({.constraints = {.minWidth = r.minWidth.value_or(0),
                                                    .maxWidth = engine::kInfinity,
                                                    .minHeight = r.height,
                                                    .maxHeight = engine::kInfinity},
                                    .child = content});
  if (r.dashed) {
    content = DashedContainer(
        {.color = r.dashColor, .borderRadius = r.dashRadius, .dashLength = 3, .gap = 2, .child = content});
  }
  return content;
}

/// The theme and the merged style of one button, read once, with one step per part of the
/// resolved button. The palette is shared with the state functions the button keeps.
struct ButtonResolver {
  engine::BuildContext& context;
  const ThemeData& theme;
  double k;
  const CoreSurfaceGeometryConstraint& geometry;
  CoreButtonStyle s;
  const CoreButtonVariantStyle& v;
  const CoreButtonStyle& row;
  CoreButtonShape shape;
  CoreComponentSize size;
  std::shared_ptr<Palette> palette;
  bool hasFill = false;

  ButtonResolver(engine::BuildContext& context, const std::optional<CoreButtonStyle>& style, CoreButtonShape shape,
                 CoreComponentSize size, CoreButtonVariant variant)
      : context(context),
        theme(Theme::of(context)),
        k(theme.scaling()),
        geometry(theme.geometry()),
        s(mergedStyle(theme, style, variant)),
        v(CoreButtonVariantStyle::of(variant)),
        row(resolveSizeRow(CoreButtonStyle::sizeTable(), size)),
        shape(shape),
        size(size),
        palette(std::make_shared<Palette>(Palette{.variant = v, .scheme = theme.colorScheme()})) {}

  static CoreButtonStyle mergedStyle(const ThemeData& theme, const std::optional<CoreButtonStyle>& style,
                                     CoreButtonVariant variant) {
    std::optional<CoreButtonStyle> themeBase;
    std::optional<CoreButtonStyle> themeVariant;
    if (const auto& component = theme.coreComponentTheme(); component && component->button) {
      themeBase = component->button->base;
      if (const auto at = component->button->variants.find(variant); at != component->button->variants.end()) {
        themeVariant = at->second;
      }
    }
    return resolveStyleChain(CoreButtonStyle{}, {themeBase, themeVariant, style});
  }

  /// The surface material, only for a button that paints a fill.
  void material(ResolvedButton& out) {
    Palette& pal = *palette;
    hasFill = pal.resolve(s.backgroundColor.value_or(v.backgroundColor)).alpha() > 0;
    std::optional<CoreSurfaceToken> token;
    if (hasFill) token = theme.surfaceFor(CoreSurfaceRole::content, SurfaceDepth::of(context));
    if (!token) return;
    pal.materialOpacity = CoreSurfaceTokenOpacityIn::opacityIn(*token, theme);
    out.blur = token->blurRadius;
    out.saturation = token->saturation;
    out.backdropBrightness = CoreSurfaceTokenBrightnessIn::backdropBrightnessIn(*token, theme);
    out.sheen = resolveSurfaceSheen(theme, CoreSurfaceRole::content);
    // A material that draws its own edge takes the border's colour away.
    pal.clearStroke = resolveSurfaceStroke(theme, Color::black(), CoreSurfaceRole::content).alpha() == 0;
  }

  void text() {
    Palette& pal = *palette;
    pal.textStyle = CoreTextStyleToToolkit::toValue(CoreButtonStyle::labelStyleFor(s.labelStyle, size), theme);
    const std::optional<CoreColor> foreground =
        s.foregroundColor ? s.foregroundColor : (s.labelStyle ? s.labelStyle->color : std::nullopt);
    if (foreground) pal.foregroundOverride = pal.resolve(*foreground);
  }

  /// The corners; returns the body's own radius, which the focus outline follows.
  CoreBorderRadius corners(ResolvedButton& out) const {
    const CoreBorderRadius radius = s.borderRadius.value_or(CoreButtonStyle::borderRadiusForSize(size));
    out.dashRadius = scaled(CoreBorderRadiusToToolkit::toValue(radius, geometry), k);
    const CoreBorderRadius bodyRadius = shape == CoreButtonShape::circle ? CoreBorderRadius::circular(9999) : radius;
    out.borderRadius = shape == CoreButtonShape::circle ? CoreBorderRadiusToToolkit::toValue(bodyRadius, geometry)
                                                         : out.dashRadius;
    palette->borderRadius = out.borderRadius;
    return bodyRadius;
  }

  /// The border width, snapped to the geometry's strokes, and the padding: a border takes
  /// its width from the top and bottom, never below zero.
  void borderAndPadding(ResolvedButton& out) const {
    double w = s.borderWidth.value_or(v.borderWidth);
    if (w != 0) {
      if (w == 0.5) {
        w = geometry.hairline;
      } else if (w == 1.5) {
        w = geometry.activeBoundary;
      }
      if (geometry.minStrokeWidth) w = std::max(w, *geometry.minStrokeWidth);
    }
    palette->borderWidth = w;

    if (shape == CoreButtonShape::rectangle) {
      const CoreEdgeInsets padding = s.padding.value_or(CoreButtonStyle::paddingFor(v.horizontalPadding, size));
      const auto direction = engine::Directionality::maybeOf(context).value_or(engine::TextDirection::ltr);
      out.padding = CoreEdgeInsetsToToolkit::toGeometry(padding, geometry).resolve(direction) * k;
    }
    const bool hasBorder = s.borderColor.has_value() || (v.borderColor && v.disabledBorderColor);
    if (hasBorder && w > 0) {
      out.padding.top = std::max(0.0, out.padding.top - w);
      out.padding.bottom = std::max(0.0, out.padding.bottom - w);
    }
  }

  void outlineAndMotion(ResolvedButton& out, const CoreBorderRadius& bodyRadius) const {
    out.gap = row.gap->merge(s.gap);
    out.focusOutline = CoreFocusOutlineStyle{.offset = 4,
                                             .borderColor = CoreColor(CoreColorToken::focusRing),
                                             .width = 2,
                                             .gapColor = CoreColor(std::uint32_t{0})}
                           .merge(s.focusOutline);
    out.focusOutline.borderRadius =
        s.focusOutline && s.focusOutline->borderRadius ? s.focusOutline->borderRadius : std::optional(bodyRadius);
    out.height = s.height.value_or(*row.height) * k;

    const auto motion = [&](platform::Duration d) { return resolveMotionDuration(context, d); };
    out.duration = motion(s.duration ? std::chrono::duration_cast<platform::Duration>(*s.duration)
                                     : platform::Duration(150ms));
    out.curve = CoreCubicBezierToToolkit::toValue(kStateCurve);
    out.pressDuration = motion(50ms);

    out.dashed = s.dashed.value_or(false);
    out.dashColor = palette->resolve(CoreColor(CoreColorToken::onSurface, 0.3));
  }

  void castShadows(ResolvedButton& out) const {
    std::vector<CoreShadowLayer> castLayers;
    if (s.shadows && !s.shadows->empty()) {
      castLayers = geometry.shadow(*s.shadows);
    } else if (hasFill) {
      castLayers = geometry.strengthen(geometry.cast);
    }
    if (!castLayers.empty()) {
      const Color shadow = palette->resolve(CoreColor(CoreColorToken::shadow));
      std::vector<engine::BoxShadow> shadows;
      for (const auto& layer : castLayers) shadows.push_back(CoreShadowLayerToToolkit::toValue(layer, shadow));
      out.castShadows = std::move(shadows);
      if (geometry.castOffset) out.shadowOffset = {geometry.castOffset->dx, geometry.castOffset->dy};
    }
    out.pressedScale = out.shadowOffset != engine::Offset{} ? 1.0 : s.pressedScale.value_or(0.95);
  }

  /// The overrides the state functions apply.
  void overrides() const {
    Palette& pal = *palette;
    pal.styleForeground = s.foregroundColor;
    pal.styleHoverForeground = s.hoverForegroundColor;
    pal.styleStateLayer = s.stateLayer;
    pal.backgroundOverride = pal.material(s.backgroundColor);
    pal.hoverBackgroundOverride = pal.material(s.hoverBackgroundColor);
    if (s.borderColor) pal.borderOverride = pal.resolve(*s.borderColor);
    if (s.hoverForegroundColor) pal.hoverForegroundOverride = pal.resolve(*s.hoverForegroundColor);
  }

  /// The decoration, label and icon themes for each set of widget states.
  void stateFunctions(ResolvedButton& out) const {
    const bool iconOnly = shape != CoreButtonShape::rectangle;
    const std::optional<CoreIconStyle> iconOnlyStyle = iconOnly ? s.iconOnlyStyle : std::nullopt;
    const double iconSize =
        CoreButtonStyle::iconSizeFor(iconOnlyStyle, s.leadingIconStyle, s.trailingIconStyle, iconOnly, size);
    const auto iconStyleFor = [&](const std::optional<CoreIconStyle>& side) {
      return CoreIconStyle{.size = iconSize, .color = s.foregroundColor}.merge(side).merge(iconOnlyStyle);
    };
    const auto explicitColor = [&](const std::optional<CoreIconStyle>& side) -> std::optional<CoreColor> {
      if (iconOnlyStyle && iconOnlyStyle->color) return iconOnlyStyle->color;
      return side ? side->color : std::nullopt;
    };
    const CoreIconStyle leadingIcon = iconStyleFor(s.leadingIconStyle);
    const CoreIconStyle trailingIcon = iconStyleFor(s.trailingIconStyle);
    const std::optional<CoreColor> leadingColor = explicitColor(s.leadingIconStyle);
    const std::optional<CoreColor> trailingColor = explicitColor(s.trailingIconStyle);

    out.width = s.width;
    out.minWidth = s.minWidth ? s.minWidth : (iconOnly ? std::optional(out.height) : std::nullopt);
    out.decoration = [palette = palette](const WidgetStateSet& states) { return palette->decoration(states); };
    out.textStyle = [palette = palette](const WidgetStateSet& states) {
      engine::TextStyle style = palette->textStyle;
      style.color = palette->foreground(states);
      return style;
    };
    out.iconTheme = [palette = palette, leadingIcon, leadingColor](const WidgetStateSet& states) {
      return palette->icon(states, *leadingIcon.size, leadingColor);
    };
    out.trailingIconTheme = [palette = palette, trailingIcon, trailingColor](const WidgetStateSet& states) {
      return palette->icon(states, *trailingIcon.size, trailingColor);
    };
  }
};

}  // namespace button_detail

ResolvedButton resolveButton(engine::BuildContext& context, const std::optional<CoreButtonStyle>& style,
                             CoreButtonShape shape, CoreComponentSize size, CoreButtonVariant variant) {
  button_detail::ButtonResolver resolver(context, style, shape, size, variant);
  ResolvedButton out;
  resolver.material(out);
  resolver.text();
  const CoreBorderRadius bodyRadius = resolver.corners(out);
  resolver.borderAndPadding(out);
  resolver.outlineAndMotion(out, bodyRadius);
  resolver.castShadows(out);
  resolver.overrides();
  resolver.stateFunctions(out);
  return out;
}

Button Button::copyWith(std::optional<CoreButtonStyle> newStyle) const {
  Props p = props;
  p.style = std::move(newStyle);
  return Button(std::move(p));
}

std::unique_ptr<engine::StateBase> Button::createState() const {
  return std::make_unique<button_detail::ButtonState>();
}

}  // namespace tarvik::kit
