#include "app/design/components/display/resolved_mockup_device.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "app/design/core/component/contracts/mockup/mockup_device_layout.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

namespace tarvik::kit {

namespace mockup_device_style_detail {

using Finish = CoreMockupDeviceFinish;

// The flat finish: a plain slab in the surface colours, no metal, no glass effects, no
// buttons and a 1:2 screen.
const CoreMockupDeviceStyle& flatFinish() {
  static const CoreMockupDeviceStyle style = [] {
    CoreMockupDeviceStyle s;
    s.frameColor = CoreColor(CoreColorToken::surfaceContainerHighest);
    s.frameBorderColor = CoreColor(0x00000000u);
    s.frameBorderWidth = 0;
    s.highlightWidth = 0;
    s.sheenWidth = 0;
    s.bezelColor = CoreColor(CoreColorToken::surfaceContainerHighest);
    s.glassEdgeWidth = 0;
    s.glassShadowBlur = 0;
    s.glassShadowSpread = 0;
    s.bodyRadius = CoreBorderRadius::circular(32);
    s.frameWidth = 0;
    s.bezelWidth = 8;
    s.lensSize = 0;
    s.lensInset = 0;
    s.powerButtonLength = 0;
    s.volumeButtonLength = 0;
    s.volumeButtonGap = 0;
    s.landscapePowerButtonLength = 0;
    s.landscapeVolumeButtonLength = 0;
    s.frameBandWidth = 0;
    s.aspectWidth = 1;
    s.aspectHeight = 2;
    s.frameStyle = CoreOutlinedContainerStyle{.shadows = std::vector<CoreShadowLayer>{}};
    return s;
  }();
  return style;
}

std::optional<CoreMockupDeviceStyle> finishLayer(Finish finish) {
  if (finish == Finish::flat) return flatFinish();
  return CoreMockupDeviceStyle{};
}

const CoreOutlinedContainerStyle& defaultBodySurface() {
  static const CoreOutlinedContainerStyle style{
      .shadows = std::vector<CoreShadowLayer>{
          {.blurRadius = 28, .offsetX = 0, .offsetY = 14, .opacity = 0.08, .spreadRadius = -5},
          {.blurRadius = 10, .offsetX = 0, .offsetY = 6, .opacity = 0.05, .spreadRadius = -3}},
      .shadowColor = CoreColor(0xFF000000u)};
  return style;
}

CoreGradient metallicGradient() {
  return {.type = CoreGradientType::linear,
          .colors = {CoreColor(0xFFC3C4C6u), CoreColor(0xFF7D7F82u), CoreColor(0xFF7D7F82u), CoreColor(0xFFAEAFB2u)},
          .stops = {0, 0.1, 0.9, 1},
          .begin = {0, -1},
          .end = {0, 1}};
}

engine::Gradient verticalGradient(std::vector<engine::Color> colors, std::vector<double> stops) {
  return engine::LinearGradient{.begin = engine::Alignment::topCenter(),
                                .end = engine::Alignment::bottomCenter(),
                                .colors = std::move(colors),
                                .stops = std::move(stops)};
}

CoreMockupDeviceMetrics metricsOf(const CoreMockupDeviceStyle& s) {
  return {.aspectWidth = s.aspectWidth.value_or(0),
          .aspectHeight = s.aspectHeight.value_or(0),
          .bezelWidth = s.bezelWidth.value_or(0),
          .frameWidth = s.frameWidth.value_or(3),
          .frameBandWidth = s.frameBandWidth.value_or(0),
          .islandWidth = s.islandWidth.value_or(0),
          .islandHeight = s.islandHeight.value_or(0),
          .islandTop = s.islandTop.value_or(0),
          .lensSize = s.lensSize.value_or(0),
          .lensInset = s.lensInset.value_or(0),
          .lensGlassSize = s.lensGlassSize.value_or(0),
          .referenceWidth = s.referenceWidth.value_or(0),
          .pointScale = s.pointScale.value_or(0),
          .landscapeReferenceWidth = s.landscapeReferenceWidth.value_or(0),
          .landscapePointScale = s.landscapePointScale.value_or(0),
          .statusBarHeight = s.statusBarHeight.value_or(0),
          .landscapeStatusBarHeight = s.landscapeStatusBarHeight.value_or(0),
          .statusBarCenterY = s.statusBarCenterY.value_or(0),
          .statusBarPadding = s.statusBarPadding.value_or(0),
          .statusBarTrailingInset = s.statusBarTrailingInset.value_or(0),
          .statusBarItemGap = s.statusBarItemGap.value_or(0),
          .statusBarGroupWidth = s.statusBarGroupWidth.value_or(0),
          .homeIndicatorWidth = s.homeIndicatorWidth.value_or(0),
          .landscapeHomeIndicatorWidth = s.landscapeHomeIndicatorWidth.value_or(0),
          .gestureAreaHeight = s.gestureAreaHeight.value_or(0),
          .landscapeGestureAreaHeight = s.landscapeGestureAreaHeight.value_or(0),
          .powerButtonLength = s.powerButtonLength.value_or(0),
          .powerButtonOffset = s.powerButtonOffset.value_or(0),
          .landscapePowerButtonLength = s.landscapePowerButtonLength.value_or(0),
          .landscapePowerButtonOffset = s.landscapePowerButtonOffset.value_or(0),
          .volumeButtonLength = s.volumeButtonLength.value_or(0),
          .volumeButtonOffset = s.volumeButtonOffset.value_or(0),
          .landscapeVolumeButtonLength = s.landscapeVolumeButtonLength.value_or(0),
          .landscapeVolumeButtonOffset = s.landscapeVolumeButtonOffset.value_or(0),
          .volumeButtonGap = s.volumeButtonGap.value_or(0)};
}

ResolvedMockupButton resolveButton(const ResolvedColorScheme& scheme, CoreMockupDeviceEdge edge, const MockupRect& rect,
                                   double s) {
  return {.rect = mockupScaledRect(rect, s),
          .lengthGradient = CoreGradientToToolkit::toValue(CoreMockupDeviceLayout::buttonLengthGradient(edge), scheme),
          .depthGradient = CoreGradientToToolkit::toValue(CoreMockupDeviceLayout::buttonDepthGradient(edge), scheme)};
}

std::optional<ResolvedMockupStroke> strokeOf(const engine::Rect& rect, const engine::BorderRadius& radius, double width,
                                             std::optional<engine::Color> color,
                                             std::optional<engine::Gradient> gradient = std::nullopt) {
  if (!(width > 0)) return std::nullopt;
  return ResolvedMockupStroke{.rect = rect, .radius = radius, .width = width, .color = color, .gradient = std::move(gradient)};
}

/// One device's merged style and computed layout, with one step per part of the resolved
/// device.
struct DeviceResolver {
  const ThemeData& theme;
  const ResolvedColorScheme& scheme;
  double s;
  const MockupDeviceOptions& options;
  CoreMockupOrientation orientation;
  CoreMockupDeviceStyle st;
  CoreMockupDeviceMetrics m;
  CoreBorderRadius bodyRadius;
  CoreBorderRadius constrained;
  CoreMockupDeviceLayout layout;
  bool showCamera;
  bool showStatusBar;
  bool showGestureBar;

  DeviceResolver(engine::BuildContext& context, CoreMockupDevice device, CoreMockupOrientation orientation,
                 double width, const MockupDeviceOptions& options)
      : theme(Theme::of(context)),
        scheme(theme.colorScheme()),
        s(theme.scaling()),
        options(options),
        orientation(orientation),
        // The device's defaults lie under the chain; the status-bar text styles merge field by field.
        st(CoreMockupDeviceStyle::kitDefault(device).merge(
            resolveStyleChain(CoreMockupDeviceStyle{}, {finishLayer(options.finish), options.mockupDeviceStyle}))),
        m(metricsOf(st)),
        bodyRadius(st.bodyRadius.value_or(CoreBorderRadius{})),
        constrained(theme.geometry().borderRadius(bodyRadius)),
        layout(CoreMockupDeviceLayout::compute(width, constrained,
                                               st.cameraPlacement.value_or(CoreMockupCameraPlacement::screen), device,
                                               orientation, m)) {
    const bool realistic = options.finish == CoreMockupDeviceFinish::realistic;
    showCamera = options.showCamera.value_or(realistic);
    showStatusBar = options.showStatusBar.value_or(realistic);
    showGestureBar = options.showGestureBar.value_or(realistic);
  }

  engine::Color color(const CoreColor& c) const { return CoreColorToToolkit::toValue(scheme.resolve(c)); }
  engine::BorderRadius radii(const CoreBorderRadius& r) const {
    const CoreSurfaceGeometryConstraint neutral{};
    return CoreBorderRadiusToToolkit::toValue(r, neutral) * s;
  }

  /// The body, bezel, screen, camera and gesture bar rectangles, and the safe area.
  void geometry(ResolvedMockupDevice& out) const {
    out.bodyWidth = layout.bodyWidth * s;
    out.bodyHeight = layout.bodyHeight * s;
    out.bezelRadius = radii(layout.frameInnerRadius);
    out.screenRadius = radii(layout.screenRadius);

    out.bezelRect = mockupScaledRect(layout.frameInnerRect, s);
    out.screenRect = mockupScaledRect(layout.screenRect, s).shift(-out.bezelRect.topLeft());
    out.cameraPlacement = layout.cameraPlacement;
    out.islandRect = mockupScaledRect(layout.cameraHousing, s);
    out.islandRadius = mockupPillRadius(out.islandRect);
    if (layout.cameraLens) out.lensRingRect = mockupScaledRect(*layout.cameraLens, s);
    out.lensRect = mockupScaledRect(layout.lensGlass, s);
    out.lensRadius = mockupPillRadius(out.lensRect);
    out.lensRingRadius = mockupPillRadius(out.lensRingRect.value_or(out.lensRect));
    out.lensGlintRect = mockupScaledRect(layout.lensGlint, s);
    out.lensGlintRadius = mockupPillRadius(out.lensGlintRect);
    out.gestureBarRect = mockupScaledRect(layout.homeIndicator, s);
    out.gestureBarRadius = engine::BorderRadius::circular(layout.homeIndicatorRadius * s);
    for (const auto& band : layout.frameBands) out.antennaBands.push_back(mockupScaledRect(band.rect, s));
    out.antennaBandGradient = verticalGradient({engine::Color(0xFFFCFCFDu), engine::Color(0xFFE4E5E7u)}, {});

    const CoreMockupSafeAreaInsets safe = layout.safeAreaInsets(showCamera, showGestureBar, showStatusBar);
    out.safeAreaInsets = engine::EdgeInsets::only(safe.left * s, safe.top * s, 0, safe.bottom * s);
  }

  /// After `geometry`: the bezel's colour and glow, and the rim's strokes.
  void bezelAndRim(ResolvedMockupDevice& out) const {
    const CoreColor black(0xFF000000u);
    CoreColor bezel = st.bezelColor.value_or(black);
    if (m.frameWidth == 0 && options.frameColor) bezel = *options.frameColor;
    out.bezelColor = color(bezel);

    const double glowBlur = st.glassShadowBlur.value_or(0.5);
    const double glowSpread = st.glassShadowSpread.value_or(0.3);
    if (glowBlur > 0 || glowSpread > 0) {
      out.bezelGlow = CoreShadowLayerToToolkit::toValue(
          CoreShadowLayer{.blurRadius = glowBlur, .inset = true, .opacity = 1, .spreadRadius = glowSpread},
          engine::Color(0x29FFFFFFu), s);
    }

    const engine::BorderRadius bodyRadii = radii(constrained);
    out.rimHighlight = strokeOf(mockupScaledRect(layout.highlightRect, s), bodyRadii,
                                st.highlightWidth.value_or(0.5) * s, engine::Color(0xFFFFFFFFu));
    out.rimSheen = strokeOf(mockupScaledRect(layout.sheenRect, s), bodyRadii, st.sheenWidth.value_or(0.6) * s,
                            std::nullopt,
                            verticalGradient({engine::Color(0xFFFFFFFFu), engine::Color(0x00FFFFFFu)}, {0, 0.51}));
    out.rimSheenBlur = 0.4 * s;
    out.bezelEdge = strokeOf(engine::Rect::fromLTWH(0, 0, out.bezelRect.width(), out.bezelRect.height()),
                             out.bezelRadius, st.glassEdgeWidth.value_or(0.5) * s, engine::Color(0xFF27282Bu));
  }

  void hardwareButtons(ResolvedMockupDevice& out) const {
    if (layout.powerButton.width > 0 && layout.powerButton.height > 0) {
      out.powerButton = resolveButton(scheme, layout.powerButtonEdge, layout.powerButton, s);
    }
    if (layout.volumeButton.width > 0 && layout.volumeButton.height > 0) {
      out.volumeUpButton = resolveButton(scheme, layout.volumeButtonEdge, layout.volumeButton, s);
    }
    if (layout.secondVolumeButton) {
      out.volumeDownButton = resolveButton(scheme, layout.volumeButtonEdge, *layout.secondVolumeButton, s);
    }
    out.buttonRadius = mockupPillRadius(mockupScaledRect(layout.powerButton, s));
    out.buttonColor = color(st.buttonColor.value_or(CoreColor(0xFFAEAFB2u)));
  }

  void statusBar(ResolvedMockupDevice& out) const {
    if (!layout.statusBar) return;
    const CoreColor onSurface(CoreColorToken::onSurface);
    out.statusBar = resolveMockupStatusBar(
        *layout.statusBar, color(st.statusBarBatteryOutlineColor.value_or(CoreColor(CoreColorToken::onSurface, 0.35))),
        color(st.statusBarBatteryCapColor.value_or(CoreColor(CoreColorToken::onSurface, 0.4))),
        color(st.statusBarColor.value_or(onSurface)), st.statusBarTextStyle.value_or(CoreTextStyle{}), theme, s);
  }

  /// After `geometry`: the frame's outlined surface at the body's size.
  void body(ResolvedMockupDevice& out) const {
    CoreOutlinedContainerStyle body{.backgroundColor = st.frameColor.value_or(CoreColor(0xFF7D7F82u)),
                                    .borderColor = st.frameBorderColor.value_or(CoreColor(0xFF646568u)),
                                    .borderRadius = bodyRadius,
                                    .borderWidth = st.frameBorderWidth.value_or(1),
                                    .width = out.bodyWidth,
                                    .height = out.bodyHeight};
    if (!st.frameColor) body.gradient = metallicGradient();
    body = body.merge(defaultBodySurface().merge(st.frameStyle));
    if (options.frameColor) body = body.withSolidFill(*options.frameColor).copyWith({.surfaceOpacity = 1.0});
    out.bodyStyle = std::move(body);
  }

  void cameraAndScreen(ResolvedMockupDevice& out) const {
    out.islandColor = engine::Color(0xFF000000u);
    out.lensRingColor = engine::Color(0xFF000000u);
    out.lensColor = engine::Color(0xFF000000u);
    out.lensGradient = CoreGradientToToolkit::toValue(
        CoreGradient{.type = CoreGradientType::radial,
                     .colors = {CoreColor(0xFF000000u), CoreColor(0xFF0A3348u), CoreColor(0xFF0C3B52u),
                                CoreColor(0xFF105171u), CoreColor(0xFF0C3B52u), CoreColor(0xFF000000u)},
                     .stops = {0.2, 0.35, 0.5, 0.62, 0.8, 1},
                     .begin = {0, 0},
                     .end = {1, 0}},
        scheme);
    out.lensGlintColor = engine::Color(0xFFFFFFFFu);

    out.screenCoreColor = st.screenColor.value_or(CoreColor(CoreColorToken::surface));
    out.screenColor = color(out.screenCoreColor);
    out.screenPointWidth =
        orientation == CoreMockupOrientation::landscape ? m.landscapeReferenceWidth : m.referenceWidth;
    out.gestureBarColor = color(st.homeIndicatorColor.value_or(CoreColor(CoreColorToken::onSurface)));
    out.showCamera = showCamera;
    out.showStatusBar = showStatusBar;
    out.showGestureBar = showGestureBar;
  }
};

}  // namespace mockup_device_style_detail

ResolvedMockupDevice resolveMockupDevice(engine::BuildContext& context, CoreMockupDevice device,
                                         CoreMockupOrientation orientation, double width,
                                         const MockupDeviceOptions& options) {
  const mockup_device_style_detail::DeviceResolver resolver(context, device, orientation, width, options);
  ResolvedMockupDevice out;
  resolver.geometry(out);
  resolver.bezelAndRim(out);
  resolver.hardwareButtons(out);
  resolver.statusBar(out);
  resolver.body(out);
  resolver.cameraAndScreen(out);
  return out;
}

}  // namespace tarvik::kit
