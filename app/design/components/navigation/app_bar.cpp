#include "app/design/components/navigation/app_bar.hpp"

#include "app/design/components/components/infra/popup.hpp"
#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_component_theme.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/overlays/routes.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/transitions.hpp"

#include <algorithm>

namespace tarvik::kit {

namespace app_bar_detail {

using engine::WidgetRef;
using T = CoreColorToken;

/// The capsule the actions of one side sit in on glass.
CorePopupStyle glassCapsule() {
  return CorePopupStyle{
      .padding = CoreEdgeInsets::all(0),
      .borderRadius = CoreBorderRadius::circular(9999),
      .borderWidth = 0,
      .borderColor = CoreColor(T::outlineSubtle),
      .shadows = std::vector<CoreShadowLayer>{{.blurRadius = 4, .offsetY = 2, .opacity = 0.05, .spreadRadius = -1},
                                              {.blurRadius = 2, .offsetY = 1, .opacity = 0.03}},
      .minWidth = 0,
      .maxWidth = engine::kInfinity,
      .itemSpacing = 0};
}

bool isGlass(engine::BuildContext& context) {
  const auto token = Theme::of(context).surfaceFor(CoreSurfaceRole::functional, SurfaceDepth::of(context));
  return token && token->type == SurfaceType::glass;
}

/// The title fades in from a blur while its page enters and out while another page covers
/// it; unchanged outside a route, without its animations or under reduced motion.
WidgetRef routeTitle(engine::BuildContext& context, WidgetRef title) {
  engine::ModalRoute* route = engine::ModalRoute::of(context);
  if (!route || !route->animation() || !route->secondaryAnimation() || resolveReducedMotion(context)) return title;
  const engine::AnimationRef<double> entrance = route->animation();
  const std::shared_ptr<engine::ProxyAnimation> covering = route->secondaryAnimation();
  const auto frame = [entrance, covering](engine::BuildContext&, const WidgetRef& child) -> WidgetRef {
    const double v = std::min(entrance->value(), 1 - covering->value());
    if (v >= 1) return child;
    const double sigma = (1 - v) * 4;
    return engine::Opacity({.opacity = std::clamp(v, 0.0, 1.0),
                            .child = engine::ImageFiltered(
                                {.imageFilter = engine::ImageFilter::blur(sigma, sigma), .child = child})});
  };
  return engine::AnimatedBuilder(
      {.animation = entrance,
       .builder = [covering, frame](engine::BuildContext&, const WidgetRef& child) -> WidgetRef {
         return engine::AnimatedBuilder({.animation = covering, .builder = frame, .child = child});
       },
       .child = std::move(title)});
}

}  // namespace app_bar_detail

ResolvedAppBar resolveAppBar(engine::BuildContext& context, const std::optional<CoreAppBarStyle>& style,
                             CoreAppBarVariant variant) {
  using namespace app_bar_detail;
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  const auto& geometry = theme.geometry();
  const auto direction = engine::Directionality::maybeOf(context).value_or(engine::TextDirection::ltr);
  const auto insets = [&](const CoreEdgeInsets& e) {
    return CoreEdgeInsetsToToolkit::toGeometry(e, geometry).resolve(direction) * s;
  };
  const CoreAppBarStyle& row = CoreAppBarStyle::defaultsByVariant().at(variant);
  const CoreAppBarStyle chain = resolveStyleChain(CoreAppBarStyle{}, {style});
  const bool glass = isGlass(context);

  ResolvedAppBar out;
  out.height = chain.height.value_or(row.height.value_or(64)) * s;
  out.functionalSurface = theme.surfaceFor(CoreSurfaceRole::functional, SurfaceDepth::of(context));
  out.sheen = resolveSurfaceSheen(theme, CoreSurfaceRole::functional);
  out.refraction = theme.surfaceRefraction();
  if (glass) {
    out.glassGroupStyle = glassCapsule();
    if (chain.actionSpacing) out.glassGroupStyle->itemSpacing = chain.actionSpacing;
  }
  CoreColor background = chain.backgroundColor.value_or(row.backgroundColor.value_or(CoreColor(T::surface)));
  engine::Color color = CoreColorToToolkit::toValue(theme.colorScheme().resolve(background));
  if (glass) {
    color = chain.backgroundColor ? color : color.withAlpha(0);
  } else if (out.functionalSurface) {
    color = color.scaleAlpha(CoreSurfaceTokenOpacityIn::opacityIn(*out.functionalSurface, theme));
  }
  out.background = color;
  out.barPadding = insets(chain.padding.value_or(row.padding.value_or(
      CoreEdgeInsets{.left = 8, .top = 0, .right = 8, .bottom = 0})));
  out.gap = chain.sectionSpacing.value_or(row.sectionSpacing.value_or(4)) * s;
  out.actionGap = chain.actionSpacing.value_or(row.actionSpacing.value_or(4)) * s;
  out.titleStyle =
      CoreTextStyleToToolkit::toValue(row.titleStyle.value_or(CoreTextStyle{}).merge(chain.titleStyle), theme);
  out.titlePadding = insets(chain.titlePadding.value_or(row.titlePadding.value_or(CoreEdgeInsets{})));
  return out;
}

engine::WidgetRef AppBar::build(engine::BuildContext& context) const {
  using namespace app_bar_detail;
  const ResolvedAppBar r = resolveAppBar(context, props.style, props.variant);
  const auto cluster = [&](const engine::WidgetList& actions) -> WidgetRef {
    if (actions.empty()) return nullptr;
    engine::WidgetList children = actions;
    if (r.glassGroupStyle) {
      children = {ToolbarGroupSurface(
          {.children = actions, .axis = CoreAxis::horizontal, .style = r.glassGroupStyle})};
    }
    return engine::Row({.mainAxisSize = engine::MainAxisSize::min, .spacing = r.actionGap, .children = children});
  };

  WidgetRef title = engine::DefaultTextStyle::merge(context, r.titleStyle, routeTitle(context, props.title));
  title = engine::Flexible(
      {.flex = 1,
       .fit = engine::FlexFit::tight,
       .child = engine::Padding({.padding = r.titlePadding,
                                 .child = engine::Column({.mainAxisAlignment = engine::MainAxisAlignment::center,
                                                          .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                                          .children = {title}})})});
  engine::WidgetList row;
  if (WidgetRef leading = cluster(props.leadingActions)) row.push_back(leading);
  row.push_back(title);
  if (WidgetRef trailing = cluster(props.trailingActions)) row.push_back(trailing);
  const WidgetRef padded = engine::Padding({.padding = r.barPadding, .child = engine::Row({.spacing = r.gap, .children = row})});

  if (r.glassGroupStyle) {
    const auto* media = engine::MediaQuery::maybeOf(context);
    const bool highContrast = media && media->highContrast;
    const engine::Color surface = CoreColorToToolkit::toValue(Theme::of(context).colorScheme().surface());
    const engine::Color stop = surface.withAlpha(highContrast ? 255 : 0);
    const WidgetRef edge = engine::IgnorePointer({.child = engine::DecoratedBox(
        {.decoration = {.color = r.background,
                        .gradient = engine::LinearGradient{.begin = engine::Alignment::topCenter(),
                                                           .end = engine::Alignment::bottomCenter(),
                                                           .colors = {stop, stop}}}})});
    return engine::SizedBox(
        {.height = r.height,
         .child = engine::Stack({.alignment = engine::Alignment::topLeft(),
                                 .fit = engine::StackFit::expand,
                                 .clipBehavior = engine::Clip::hardEdge,
                                 .children = {edge, padded}})});
  }
  WidgetRef bar = engine::DecoratedBox(
      {.decoration = {.color = r.background}, .child = engine::SizedBox({.height = r.height, .child = padded})});
  if (r.functionalSurface && r.background.alpha() > 0) {
    bar = SurfaceBlur({.blur = r.functionalSurface->blurRadius,
                       .saturation = r.functionalSurface->saturation,
                       .backdropBrightness =
                           CoreSurfaceTokenBrightnessIn::backdropBrightnessIn(*r.functionalSurface, Theme::of(context)),
                       .sheen = r.sheen,
                       .refraction = r.refraction,
                       .child = bar});
  }
  return bar;
}

engine::WidgetRef ToolbarGroupSurface::build(engine::BuildContext& context) const {
  using namespace app_bar_detail;
  if (props.children.empty()) return engine::SizedBox({.width = 0, .height = 0});
  const bool glass = isGlass(context);
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  const CorePopupStyle base = glass ? glassCapsule()
                                    : CorePopupStyle{.padding = CoreEdgeInsets::all(4),
                                                     .borderRadius = CoreBorderRadius::circular(9999),
                                                     .minWidth = 0,
                                                     .maxWidth = engine::kInfinity,
                                                     .itemSpacing = 0};
  const CorePopupStyle style = base.merge(props.style);
  engine::WidgetList children;
  for (const auto& child : props.children) {
    children.push_back(glass ? WidgetRef(engine::ConstrainedBox(
                                   {.constraints = {.minWidth = 44 * s,
                                                    .maxWidth = engine::kInfinity,
                                                    .minHeight = 44 * s,
                                                    .maxHeight = engine::kInfinity},
                                    .child = engine::Center({.child = child})}))
                             : child);
  }
  WidgetRef panel = Popup({.children = std::move(children), .direction = props.axis, .style = style});
  if (!glass) return panel;
  return Theme({.data = theme.copyWith({.coreComponentTheme = std::optional<CoreComponentTheme>(
                                            CoreToolbarGroupContract::themeFor(theme.coreComponentTheme()))}),
                .child = panel});
}

}  // namespace tarvik::kit
