#include "app/design/components/navigation/navigation_bar_style.hpp"

#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/blend_over.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/motion/liquid_morph.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"

#include <chrono>
#include <cmath>
#include <limits>

namespace tarvik::kit {

namespace navigation_bar_style_detail {

using namespace std::chrono_literals;
using engine::Color;

CoreEdgeInsets ltrb(double l, double t, double r, double b) {
  return CoreEdgeInsets{.left = l, .top = t, .right = r, .bottom = b};
}

CoreTextStyle roleStyle(CoreTextStyleToken token, CoreColorToken color, std::optional<int> weight = std::nullopt) {
  return CoreTextStyle{.token = token, .fontWeight = weight, .color = CoreColor(color)};
}

CoreTextStyle colored(CoreColorToken color) { return CoreTextStyle{.color = CoreColor(color)}; }

/// The theme, the mode's and indicator's defaults and the caller's style, read once, with
/// one step per part of the resolved bar.
struct BarResolver {
  using T = CoreColorToken;

  engine::BuildContext& context;
  CoreNavigationBarMode mode;
  const ThemeData& theme;
  double s;
  engine::TextDirection direction;
  const CoreNavigationBarModeStyle& m;
  std::optional<CoreSurfaceToken> token;
  CoreNavigationBarStyle g{};
  const CoreNavigationBarIndicatorStyle* i = nullptr;

  BarResolver(engine::BuildContext& context, CoreNavigationBarMode mode)
      : context(context),
        mode(mode),
        theme(Theme::of(context)),
        s(theme.scaling()),
        direction(engine::Directionality::maybeOf(context).value_or(engine::TextDirection::ltr)),
        m(CoreNavigationBarModeStyle::defaultsByMode().at(mode)),
        token(theme.surfaceFor(CoreSurfaceRole::functional, SurfaceDepth::of(context))) {}

  Color resolve(const CoreColor& c) const { return CoreColorToToolkit::toValue(theme.colorScheme().resolve(c)); }
  engine::EdgeInsets insets(const CoreEdgeInsets& e) const {
    return CoreEdgeInsetsToToolkit::toGeometry(e, theme.geometry()).resolve(direction) * s;
  }
  engine::BorderRadius radius(const CoreBorderRadius& r) const {
    return CoreBorderRadiusToToolkit::toValue(r, theme.geometry());
  }
  engine::TextStyle text(const CoreTextStyle& t) const { return CoreTextStyleToToolkit::toValue(t, theme); }

  void styles(ResolvedNavigationBar& out, std::optional<CoreNavigationSelectionIndicator> indicator,
              const std::optional<CoreNavigationBarStyle>& style) {
    const CoreNavigationBarStyle chain = resolveStyleChain(
        CoreNavigationBarStyle{}, {std::optional<CoreNavigationBarStyle>{}, std::optional<CoreNavigationBarStyle>{}, style});
    out.glassSurface = token && token->type == SurfaceType::glass;
    out.glassNavigation = out.glassSurface && mode != CoreNavigationBarMode::sidebar;
    g = out.glassNavigation ? CoreNavigationBarStyle::glassDefaultsFor(mode)->merge(chain) : chain;
    const CoreNavigationSelectionIndicator ind = indicator.value_or(defaultIndicatorFor(mode, out.glassNavigation));
    i = &CoreNavigationBarIndicatorStyle::defaultsByIndicator().at(ind);
  }

  void surface(ResolvedNavigationBar& out) const {
    const CoreNavigationBarVariantStyle& variantRow =
        CoreNavigationBarVariantStyle::defaultsByVariant().at(CoreNavigationBarVariant::standard);
    std::optional<double> tokenOpacity;
    if (token) {
      tokenOpacity = CoreSurfaceTokenOpacityIn::opacityIn(*token, theme);
      out.blurRadius = token->blurRadius;
      out.saturation = token->saturation;
      out.backdropBrightness = CoreSurfaceTokenBrightnessIn::backdropBrightnessIn(*token, theme);
    }
    out.sheen = resolveSurfaceSheen(theme, CoreSurfaceRole::functional);

    CoreColor background = g.backgroundColor ? *g.backgroundColor
                           : m.backgroundColor ? *m.backgroundColor
                                               : variantRow.backgroundColor.value_or(CoreColor(T::surfaceContainerLow));
    if (tokenOpacity) background = background.scaleAlpha(*tokenOpacity);
    out.background = resolve(background);

    const CoreEdgeInsets margin = g.margin.value_or(CoreEdgeInsets{});
    out.barMargin = insets(margin);
    out.barPadding = insets(g.padding ? *g.padding : m.padding ? *m.padding : CoreEdgeInsets::all(8));
    const bool noMargin = out.barMargin == engine::EdgeInsets{};
    if (mode == CoreNavigationBarMode::bar && !out.glassSurface && noMargin) {
      if (const auto* media = engine::MediaQuery::maybeOf(context)) out.barPadding.bottom += media->viewPadding.bottom;
    }
    out.barRadius = g.borderRadius ? radius(*g.borderRadius) : engine::BorderRadius{};
    out.borderColor = resolveSurfaceStroke(theme, resolve(g.borderColor.value_or(CoreColor(T::outlineSubtle))),
                                           CoreSurfaceRole::functional);
    const double borderWidth = g.borderWidth.value_or(1) * s;
    if (noMargin) {
      (mode == CoreNavigationBarMode::bar ? out.topBorderWidth : out.sideBorderWidth) = borderWidth;
    }
  }

  void items(ResolvedNavigationBar& out) const {
    out.itemGap = g.itemSpacing.value_or(m.itemSpacing) * s;
    out.itemPadding = insets(g.itemPadding ? *g.itemPadding : m.itemPadding ? *m.itemPadding : ltrb(4, 6, 4, 6));
    out.itemRadius = radius(g.itemRadius.value_or(CoreBorderRadius::circular(10)));
    out.itemMinHeight = g.itemMinHeight.value_or(m.itemMinHeight.value_or(64)) * s;
    out.itemMaxWidth = g.itemMaxWidth.value_or(m.itemMaxWidth.value_or(std::numeric_limits<double>::infinity())) * s;
    out.iconOnlyMinHeight = g.iconOnlyItemMinHeight.value_or(g.itemMinHeight.value_or(40)) * s;
    out.iconOnlyMinWidth = g.iconOnlyItemMinWidth.value_or(64) * s;
    out.minTouchTarget = 48 * s;
    out.labelGap = g.iconLabelGap.value_or(m.iconLabelGap.value_or(4)) * s;
    out.iconPadding = insets(g.stackedLabelPadding.value_or(ltrb(12, 2, 12, 2)));
  }

  void icons(ResolvedNavigationBar& out) const {
    const CoreIconStyle base = CoreIconStyle{.size = 24.0, .color = CoreColor(T::onSurfaceSubtle)}.merge(m.iconStyle);
    const CoreIconStyle iconStyle = base.merge(g.iconStyle);
    const CoreIconStyle selectedIcon = base.merge(CoreIconStyle{.color = CoreColor(T::onSurface)})
                                           .merge(CoreIconStyle{.color = CoreColor(T::primary)})
                                           .merge(g.iconStyle)
                                           .merge(g.selectedIconStyle);
    out.iconSize = iconStyle.size.value_or(24);
    out.scaledIconSize = out.iconSize * s;
    out.iconColor = resolve(*iconStyle.color);
    out.disabledIconColor = resolve(CoreColor(T::disabledContent));
    out.selectedIconColor = resolve(*selectedIcon.color);
  }

  /// After `icons`: the glass bar's selected icon takes the label's colour unless styled.
  void labels(ResolvedNavigationBar& out) const {
    const CoreTextStyle modeLabel = m.labelTextStyle.value_or(CoreTextStyle{});
    const CoreTextStyle selectedLabel = CoreNavigationBarStyle::defaultSelectedLabelTextStyle()
                                            .merge(modeLabel)
                                            .merge(colored(T::primary))
                                            .merge(g.selectedLabelTextStyle);
    out.selectedLabelStyle = text(selectedLabel);
    out.selectedSideLabelStyle = out.selectedLabelStyle;
    out.labelStyle =
        text(roleStyle(CoreTextStyleToken::labelSmall, T::onSurfaceSubtle).merge(modeLabel).merge(g.labelTextStyle));
    out.disabledLabelStyle = text(roleStyle(CoreTextStyleToken::labelSmall, T::disabledContent).merge(modeLabel));
    out.disabledSelectedLabelStyle =
        text(CoreNavigationBarStyle::defaultDisabledSelectedLabelTextStyle().merge(modeLabel));
    out.sectionLabelStyle = text(CoreTextStyle{.token = CoreTextStyleToken::labelSmall}.merge(
        CoreNavigationBarStyle::defaultSectionLabelTextStyle()));
    out.sectionLabelPadding = engine::EdgeInsets{.left = 10 * s, .top = 18 * s, .right = 10 * s, .bottom = 6 * s};
    out.glassSelectedIconColor = g.iconStyle && g.iconStyle->color ? out.iconColor : *out.selectedLabelStyle.color;

    out.dividerColor = resolve(CoreColor(T::outlineSubtle));
    out.dividerThickness = 1;
  }

  /// After `surface` and `labels`: the state layers blend over the bar's background.
  void stateColours(ResolvedNavigationBar& out) const {
    out.indicatorColor = resolve(g.indicatorColor.value_or(i->indicatorColor));
    const CoreStateLayer layer = i->stateLayer.value_or(CoreStateLayer{.hover = 0.03, .focus = 0.08, .pressed = 0.08});
    const Color onSurface = resolve(CoreColor(T::onSurface));
    const Color selectedBase = blendOver(out.indicatorColor, out.background);
    out.selectedHoverColor = blendOver(onSurface.withOpacity(layer.hover), selectedBase);
    out.selectedFocusColor = blendOver(onSurface.withOpacity(layer.focus), selectedBase);
    out.selectedPressedColor = blendOver(onSurface.withOpacity(layer.pressed), selectedBase);
    out.hoverColor = blendOver(onSurface.withOpacity(layer.hover), out.background);
    out.focusColor = blendOver(onSurface.withOpacity(layer.focus), out.background);
    out.pressedColor = blendOver(onSurface.withOpacity(layer.pressed), out.background);
    out.restColor = out.hoverColor.withAlpha(0);
    const Color disabledIndicator = resolve(i->disabledIndicatorColor.value_or(CoreColor(std::uint32_t{0})));
    out.disabledSelectedColor = disabledIndicator.alpha() == 0 ? out.restColor : disabledIndicator;
    if (i->hoverLabelColor) out.hoverLabelColor = resolve(*i->hoverLabelColor);
    out.hoverLabelStyle = out.labelStyle;
    if (out.hoverLabelColor) out.hoverLabelStyle.color = out.hoverLabelColor;

    CoreBadgeStyle mark{.backgroundColor = CoreColor(T::onSurface)};
    mark = mark.merge(i->badgeStyle).merge(g.badgeStyle);
    out.markColor = resolve(*mark.backgroundColor);
    out.disabledMarkColor = resolve(CoreColor(T::disabledContent));

    out.clickableStyle = CoreClickableStyle{.borderRadius = CoreBorderRadius::circular(10), .disabledOpacity = 1.0}.merge(
        g.itemClickableStyle);
  }

  void motion(ResolvedNavigationBar& out) const {
    const bool reduced = resolveReducedMotion(context);
    if (reduced) {
      out.stateDuration = platform::Duration::zero();
    } else if (out.glassNavigation) {
      const double settle = CoreMorphSpring{.speed = CoreMorphSpeed::normal}.settleSeconds();
      out.stateDuration = resolveMotionDuration(
          context, std::chrono::duration_cast<platform::Duration>(std::chrono::microseconds(std::llround(settle * 1e6))));
    } else {
      out.stateDuration = resolveMotionDuration(context, 150ms);
    }
    out.compactDuration = resolveMotionDuration(context, 300ms);
    out.compactScale = g.compactScale.value_or(1);
    out.canCompact = out.compactScale != 1;
  }

  /// After `motion`: a still bar's lens does not refract.
  void refraction(ResolvedNavigationBar& out) const {
    const auto& themeRefraction = theme.surfaceRefraction();
    if (out.glassNavigation && themeRefraction) {
      out.refraction = CoreSurfaceRefraction{.bezel = 0.12, .strength = 0.08, .refractiveIndex = 1.5};
      if (out.stateDuration != platform::Duration::zero()) {
        out.lensRefraction =
            CoreSurfaceRefraction{.bezel = 0.12, .strength = 0.16, .refractiveIndex = 1.5, .dispersion = 0.3, .lens = 0.12};
      }
    } else {
      out.refraction = themeRefraction;
    }
  }
};

}  // namespace navigation_bar_style_detail

ResolvedNavigationBar resolveNavigationBar(engine::BuildContext& context,
                                           std::optional<CoreNavigationSelectionIndicator> indicator,
                                           CoreNavigationBarMode mode,
                                           const std::optional<CoreNavigationBarStyle>& style) {
  navigation_bar_style_detail::BarResolver resolver(context, mode);
  ResolvedNavigationBar out;
  resolver.styles(out, indicator, style);
  resolver.surface(out);
  resolver.items(out);
  resolver.icons(out);
  resolver.labels(out);
  resolver.stateColours(out);
  resolver.motion(out);
  resolver.refraction(out);
  return out;
}

}  // namespace tarvik::kit
