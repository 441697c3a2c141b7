#include "app/design/components/kuvo_layer.hpp"

#include "app/design/components/app_scopes.hpp"
#include "app/design/components/layer_slots.hpp"
#include "app/design/components/overlay/recent_colors_scope.hpp"
#include "app/design/components/theme/adaptive_scaling.hpp"
#include "app/design/components/theme/animated_theme.hpp"
#include "app/design/components/theme/apply_surface_style.hpp"
#include "app/design/components/theme/fold_scope_host.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/components/util/quality.hpp"
#include "app/design/components/util/skeleton_config_layer.hpp"

#include "app/design/core/theme/core_theme_presets.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/icon_theme.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

#include <chrono>

namespace tarvik::kit {

namespace kuvo_layer_detail {

using engine::BuildContext;
using engine::WidgetRef;

/// The part of the media data the body is built from. Dependants rebuild only when the
/// brightness, the high-contrast flag or the pixel ratio changes, not for a new size.
struct LayerMedia {
  engine::Brightness platformBrightness = engine::Brightness::light;
  bool highContrast = false;
  double devicePixelRatio = 1;
  bool operator==(const LayerMedia&) const = default;
};

class LayerMediaScope final : public engine::InheritedWidget {
 public:
  struct Props {
    LayerMedia media{};
    WidgetRef child{};
  };
  explicit LayerMediaScope(Props p) : InheritedWidget(), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& old) const override {
    return !(static_cast<const LayerMediaScope&>(old).props.media == props.media);
  }
  Props props;
};

/// Keeps the body built for the window's breakpoint tier and hands the very same widget
/// back while the tier stays, so width changes within a tier rebuild nothing below.
class ViewportTypographyTier final : public engine::StatefulWidget {
 public:
  struct Props {
    WidgetRef layer{};
  };
  explicit ViewportTypographyTier(Props p) : StatefulWidget(), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class ViewportTypographyTierState final : public engine::State<ViewportTypographyTier> {
 public:
  WidgetRef build(BuildContext& context) override {
    const engine::MediaQueryData* media = engine::MediaQuery::maybeOf(context);
    const engine::MediaQueryData data = media ? *media : engine::MediaQueryData{};
    const CoreBreakpointTier tier = toTier(breakpointForWidth(data.size.width));
    if (!body_ || tier != bodyTier_) {
      body_ = KuvoLayerBody({.layer = widget().props.layer, .tier = tier});
      bodyTier_ = tier;
    }
    return LayerMediaScope({.media = {.platformBrightness = data.platformBrightness,
                                      .highContrast = data.highContrast,
                                      .devicePixelRatio = data.devicePixelRatio},
                            .child = body_});
  }

 protected:
  void didUpdateWidget(const ViewportTypographyTier&) override { body_ = nullptr; }

 private:
  WidgetRef body_;
  CoreBreakpointTier bodyTier_ = CoreBreakpointTier::desktop;
};

std::unique_ptr<engine::StateBase> ViewportTypographyTier::createState() const {
  return std::make_unique<ViewportTypographyTierState>();
}

/// The layers inside the animating theme, around the route content.
WidgetRef buildInnerLayers(BuildContext& context, const KuvoLayer::Props& layer) {
  const ThemeData& theme = Theme::of(context);
  const ResolvedColorScheme& scheme = theme.colorScheme();
  const engine::Color onSurface = CoreColorToToolkit::toValue(scheme.onSurface());

  WidgetRef content;
  if (!layer.builder) {
    content = layer.child ? layer.child : WidgetRef(engine::SizedBox::shrink());
  } else {
    content = engine::Builder({.builder = [builder = layer.builder, child = layer.child](BuildContext& c) {
      return builder(c, child);
    }});
  }
  content = DrawerBackdropLayer({.child = content});
  content = ToastLayer({.child = content});
  content = ColorPickingLayer({.enabled = true, .child = content});
  content = RecentColorsScope(
      {.initialColors = layer.recentColors, .maxColors = layer.maxRecentColors, .child = content});
  content = engine::IconTheme::merge(context, theme.iconTheme().medium.merge({.color = onSurface}), content);
  content = engine::DefaultTextStyle::merge(
      context, CoreTextStyleToToolkit::toValue(theme.typography().bodyMedium, theme, onSurface), content);
  content = KuvoSkeletonConfigLayer({.theme = theme, .child = content});
  content = ScrollViewInterceptor({.enabled = true, .child = content});
  return content;
}

WidgetRef KuvoLayerBody::build(BuildContext& context) const {
  ++debugBuildCount;
  const auto& layer = props.layer.as<KuvoLayer>()->props;
  const auto* mediaScope = context.dependOnInheritedWidgetOfExactType<LayerMediaScope>();
  const LayerMedia media = mediaScope ? mediaScope->props.media : LayerMedia{};
  AdaptiveQualityScope::of(context);

  const AdaptiveScaling scaling = AdaptiveScaler::defaultScaling(layer.theme);
  const bool dark = layer.themeMode == CoreThemeMode::dark ||
                    (layer.themeMode == CoreThemeMode::system && media.platformBrightness == engine::Brightness::dark);
  const ThemeData& darkOrLight = layer.darkTheme ? *layer.darkTheme : layer.theme;
  const ThemeData& activeBase = dark ? darkOrLight : layer.theme;
  const ThemeData& otherBase = dark ? layer.theme : darkOrLight;

  auto fold = [&](const ThemeData& theme, CoreBreakpointTier tier) {
    return scaling.scale(applySurfaceStyle(theme, media.highContrast, tier, media.devicePixelRatio,
                                           layer.surfaceStyle, layer.surfaceTuning));
  };
  const ThemeData active = fold(activeBase, props.tier);
  const ThemeData other = fold(otherBase, props.tier);
  auto published = [&](CoreBrightness brightness) {
    if (active.coreBrightness() == brightness) return active;
    if (other.coreBrightness() == brightness) return other;
    const ThemeData preset = ThemeData::fromCore(brightness == CoreBrightness::dark ? CoreThemePresets::dark()
                                                                                    : CoreThemePresets::light());
    return fold(otherBase.copyWith({.colorScheme = preset.colorScheme()}), props.tier);
  };
  auto typographyAt = [&](CoreBreakpointTier tier) {
    return tier == props.tier ? active.typography() : fold(activeBase, tier).typography();
  };

  const engine::Brightness statusBar = active.brightness();
  const SystemOverlayStyle overlayStyle{
      .statusBarBrightness = statusBar,
      .statusBarIconBrightness =
          statusBar == engine::Brightness::dark ? engine::Brightness::light : engine::Brightness::dark};

  WidgetRef inner = engine::Builder({.builder = [layerRef = props.layer](BuildContext& c) {
    return buildInnerLayers(c, layerRef.as<KuvoLayer>()->props);
  }});
  WidgetRef tree = KuvoAnimatedTheme({.child = inner,
                                      .data = active,
                                      .duration = std::chrono::milliseconds(150),
                                      .curve = engine::Curves::linear});
  tree = SystemOverlayAnnotation({.value = overlayStyle, .sized = true, .child = tree});
  tree = AppTypographyTiers({.mobile = typographyAt(CoreBreakpointTier::mobile),
                             .tablet = typographyAt(CoreBreakpointTier::tablet),
                             .desktop = typographyAt(CoreBreakpointTier::desktop),
                             .child = tree});
  tree = AppBrightnessThemes(
      {.light = published(CoreBrightness::light), .dark = published(CoreBrightness::dark), .child = tree});
  tree = DensityScope({.density = layer.density, .child = tree});
  tree = SurfaceStyleScope({.surfaceStyle = layer.surfaceStyle, .child = tree});
  tree = ReducedMotionScope({.child = tree});
  return PixelSnap({.devicePixelRatio = media.devicePixelRatio, .child = tree});
}

}  // namespace kuvo_layer_detail

engine::WidgetRef KuvoLayer::build(engine::BuildContext& context) const {
  // The element's reference owns this widget; the body reads the configuration through it.
  const engine::WidgetRef self = context.widgetRef();
  return FoldScopeHost(
      {.child = AdaptiveQualityHost({.adaptation = false,
                                     .child = kuvo_layer_detail::ViewportTypographyTier({.layer = self})})});
}

const SystemOverlayStyle* SystemOverlayAnnotation::maybeOf(engine::BuildContext& context) {
  const auto* annotation = context.dependOnInheritedWidgetOfExactType<SystemOverlayAnnotation>();
  return annotation ? &annotation->props.value : nullptr;
}

}  // namespace tarvik::kit
