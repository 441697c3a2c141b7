#include "app/design/components/components/infra/popup.hpp"

#include "app/design/components/components/infra/inset_shadow.hpp"
#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/components/infra/surface_fade.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/injected_cast.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"
#include "engine/rendering/box_constraints.hpp"
#include "engine/scrolling/scroll_configuration.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/text.hpp"

#include <chrono>
#include <limits>

namespace tarvik::kit {

namespace popup_detail {

engine::Color toolkitColor(const ThemeData& theme, const CoreColor& color) {
  return CoreColorToToolkit::toValue(theme.colorScheme().resolve(color));
}

const std::vector<CoreShadowLayer>& defaultShadow() {
  static const std::vector<CoreShadowLayer> layers{
      CoreShadowLayer{.blurRadius = 40, .inset = false, .offsetX = 0, .offsetY = 16, .opacity = 0.125, .spreadRadius = 0}};
  return layers;
}

/// The ambient scroll behaviour without its overscroll indication.
class QuietEdges final : public engine::ScrollBehavior {
 public:
  QuietEdges(std::shared_ptr<const engine::ScrollBehavior> ambient) : ambient_(std::move(ambient)) {}
  engine::WidgetRef buildScrollbar(engine::BuildContext& context, engine::WidgetRef child,
                                   const engine::ScrollableDetails& details) const override {
    return ambient_ ? ambient_->buildScrollbar(context, std::move(child), details) : child;
  }
  std::shared_ptr<const engine::ScrollPhysics> getScrollPhysics(engine::BuildContext& context) const override {
    return ambient_ ? ambient_->getScrollPhysics(context) : nullptr;
  }
  bool shouldNotify(const engine::ScrollBehavior& old) const override {
    return static_cast<const QuietEdges&>(old).ambient_ != ambient_;
  }

 private:
  std::shared_ptr<const engine::ScrollBehavior> ambient_;
};

}  // namespace popup_detail

ResolvedPopup resolvePopup(engine::BuildContext& context, const std::optional<CorePopupStyle>& style) {
  using namespace popup_detail;
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  const CoreSurfaceGeometryConstraint& g = theme.geometry();
  const CorePopupStyle chain = resolveStyleChain(CorePopupStyle{}, {style});
  const ThemeData& surfaceTheme = resolveSurfaceTheme(context);
  const auto token = surfaceTheme.surfaceFor(CoreSurfaceRole::functional, SurfaceDepth::of(context));

  ResolvedPopup r;
  r.padding = CoreEdgeInsetsToToolkit::toGeometry(chain.padding.value_or(CoreEdgeInsets::all(16)), g) * s;
  r.borderRadius = CoreBorderRadiusToToolkit::toValue(chain.borderRadius.value_or(CoreBorderRadius::circular(12)), g);
  r.borderWidth = resolveSurfaceStrokeWidth(theme, chain.borderWidth.value_or(1));

  CoreColor fill = chain.backgroundColor.value_or(CoreColor(CoreColorToken::surfaceBright));
  if (token) fill = fill.scaleAlpha(CoreSurfaceTokenOpacityIn::opacityIn(*token, theme));
  r.color = toolkitColor(theme, fill);
  r.borderColor = resolveSurfaceStroke(
      surfaceTheme, toolkitColor(theme, chain.borderColor.value_or(CoreColor(CoreColorToken::outlineVariant))),
      CoreSurfaceRole::functional);

  const std::vector<CoreShadowLayer>& layers = chain.shadows ? *chain.shadows : defaultShadow();
  r.shadows = CoreShadowLayersToToolkit::toValue(
      layers, toolkitColor(theme, chain.shadowColor.value_or(CoreColor(CoreColorToken::shadow))), g);
  r.insetShadows = resolveSurfaceRim(context, layers);

  if (r.color.alpha() > 0) {
    if (token) {
      r.blur = token->blurRadius;
      r.saturation = token->saturation;
      r.backdropBrightness = CoreSurfaceTokenBrightnessIn::backdropBrightnessIn(*token, theme);
    }
    r.sheen = resolveSurfaceSheen(surfaceTheme, CoreSurfaceRole::functional);
    r.refraction = surfaceTheme.surfaceRefraction();
  }
  r.textColor = toolkitColor(theme, CoreColor(CoreColorToken::onSurface));
  r.isGlass = token && token->type == SurfaceType::glass;
  r.showDuration = resolveMotionDuration(context, std::chrono::milliseconds(150));
  r.dismissDuration = resolveMotionDuration(context, std::chrono::milliseconds(100));
  r.minWidth = chain.minWidth.value_or(128) * s;
  r.maxWidth = chain.maxWidth.value_or(std::numeric_limits<double>::infinity()) * s;
  r.gap = chain.itemSpacing.value_or(0) * s;
  return r;
}

bool PopupScrollScope::updateShouldNotify(const engine::InheritedWidget& old) const {
  return static_cast<const PopupScrollScope&>(old).props.scrollable != props.scrollable;
}

bool PopupScrollScope::of(engine::BuildContext& context) {
  const auto* scope = context.dependOnInheritedWidgetOfExactType<PopupScrollScope>();
  return scope && scope->props.scrollable;
}

engine::WidgetRef Popup::build(engine::BuildContext& context) const {
  using namespace popup_detail;
  const ResolvedPopup r = resolvePopup(context, props.style);

  engine::WidgetRef content;
  if (props.direction == CoreAxis::vertical) {
    content = engine::Column({.mainAxisSize = engine::MainAxisSize::min,
                              .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                              .spacing = r.gap,
                              .children = props.children});
    if (PopupScrollScope::of(context)) {
      const auto* ambient = context.dependOnInheritedWidgetOfExactType<engine::ScrollConfiguration>();
      content = engine::ScrollConfiguration(
          {.behavior = std::make_shared<QuietEdges>(ambient ? ambient->props.behavior : nullptr),
           .child = engine::SingleChildScrollView(
               {.scrollDirection = engine::Axis::vertical, .clipBehavior = engine::Clip::none, .child = content})});
    }
  } else {
    content = engine::Row({.mainAxisSize = engine::MainAxisSize::min,
                           .crossAxisAlignment = engine::CrossAxisAlignment::center,
                           .spacing = r.gap,
                           .children = props.children});
  }

  engine::TextStyle textStyle = engine::DefaultTextStyle::of(context).props.style;
  textStyle.color = r.textColor;
  const engine::WidgetRef body = engine::DefaultTextStyle(
      {.style = textStyle, .softWrap = true, .overflow = engine::TextOverflow::clip, .child = content});

  engine::BoxDecoration decoration{.color = r.color, .borderRadius = r.borderRadius};
  if (r.borderWidth > 0) decoration.border = engine::Border::all(r.borderColor, r.borderWidth);
  if (!r.isGlass) decoration.boxShadow = r.shadows;
  engine::WidgetRef panel = engine::DecoratedBox(
      {.decoration = decoration,
       .child = engine::ClipRRect({.borderRadius = r.borderRadius,
                                   .clipBehavior = engine::Clip::antiAlias,
                                   .child = engine::Padding({.padding = r.padding, .child = body})})});
  panel = InsetShadow({.shadows = r.insetShadows, .borderRadius = r.borderRadius, .child = panel});
  const engine::WidgetRef surface = wrapInSurfaceMaterial(context, SurfaceMaterialLayers::of(r, r.isGlass), panel);

  return engine::Semantics(
      {.container = true,
       .child = engine::ConstrainedBox(
           {.constraints = {.minWidth = r.minWidth, .maxWidth = r.maxWidth, .minHeight = 0,
                            .maxHeight = engine::kInfinity},
            .child = engine::IntrinsicWidth({.child = surface})})});
}

}  // namespace tarvik::kit
