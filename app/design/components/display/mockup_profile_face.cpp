#include "app/design/components/display/mockup_profile_face.hpp"

#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/layout/stacks.hpp"
#include "app/design/components/theme/brightness_scope.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <algorithm>

namespace tarvik::kit {

namespace mockup_profile_face_detail {

engine::Rect toRect(const MockupRect& r) { return engine::Rect::fromLTWH(r.left, r.top, r.width, r.height); }

/// The viewport whose measurements the screen uses: the nearest measured fold when the
/// angle itself has no capture.
const MockupViewport& measured(const MockupViewport& viewport) {
  return viewport.measuredFold ? *viewport.measuredFold : viewport;
}

// A fill that neither takes part in semantics nor stops the pointer.
engine::WidgetRef veil(const engine::Rect& rect, engine::Color color, engine::BorderRadius radius = {}) {
  return mockupPositioned(rect, engine::IgnorePointer({.child = engine::ExcludeSemantics(
                                             {.child = engine::DecoratedBox(
                                                  {.decoration = {.color = color, .borderRadius = radius}})})}));
}

}  // namespace mockup_profile_face_detail

std::vector<engine::DisplayFeature> mockupProfileDisplayFeatures(const MockupViewport& viewport,
                                                                 CoreFoldState foldState) {
  namespace d = mockup_profile_face_detail;
  const MockupViewport& vp = d::measured(viewport);
  const engine::Rect window = d::toRect(vp.window());

  struct Feature {
    engine::Rect rect;
    engine::DisplayFeature::Type type;
  };
  std::vector<Feature> features;
  if (vp.capture) {
    for (const auto& region : vp.capture->regions) {
      const engine::Rect r = d::toRect(region.rect);
      if (region.kind == MockupRegionKind::hinge) {
        features.push_back({r, engine::DisplayFeature::Type::hinge});
      } else if (region.kind == MockupRegionKind::foldLine) {
        const engine::Rect line = r.height() >= r.width()
                                      ? engine::Rect::fromLTWH(r.left + r.width() / 2, r.top, 0, r.height())
                                      : engine::Rect::fromLTWH(r.left, r.top + r.height() / 2, r.width(), 0);
        features.push_back({line, engine::DisplayFeature::Type::fold});
      }
    }
  }
  if (features.empty()) {
    const double w = vp.width();
    const double h = vp.height();
    const engine::Rect line = viewport.hasHorizontalHinge() ? engine::Rect::fromLTWH(0, h / 2, w, 0)
                                                            : engine::Rect::fromLTWH(w / 2, 0, 0, h);
    features.push_back({line, engine::DisplayFeature::Type::fold});
  }

  const auto state = foldState == CoreFoldState::flat ? engine::DisplayFeature::State::postureFlat
                                                      : engine::DisplayFeature::State::postureHalfOpened;
  std::vector<engine::DisplayFeature> out;
  for (const auto& f : features) {
    // Strict overlap on both axes; a zero-thickness line overlaps when it crosses the inside.
    const bool across = f.rect.left < window.right && window.left < f.rect.right;
    const bool along = f.rect.top < window.bottom && window.top < f.rect.bottom;
    if (!across || !along) continue;
    out.push_back({.bounds = f.rect.intersect(window).shift(-window.topLeft()), .type = f.type, .state = state});
  }
  return out;
}

namespace mockup_profile_face_detail {

using FaceProps = MockupProfileFace::Props;

/// The child in the measured window, with the window's media and corners.
engine::WidgetRef windowContent(engine::BuildContext& context, const FaceProps& props, const MockupViewport& vp,
                                const engine::Rect& window) {
  const auto safe = vp.safeInsets();
  const engine::EdgeInsets padding =
      safe ? engine::EdgeInsets::fromLTRB(safe->left, safe->top, safe->right, safe->bottom) : engine::EdgeInsets{};
  std::vector<engine::DisplayFeature> features;
  if (props.foldState) features = mockupProfileDisplayFeatures(props.viewport, *props.foldState);
  const engine::MediaQueryData media =
      mockupFramedMediaData(engine::MediaQuery::maybeOf(context), window.size(), padding,
                            vp.displaySpec.pixelRatio, std::move(features));

  engine::WidgetRef content = engine::ClipRect(
      {.clipBehavior = engine::Clip::hardEdge,
       .child = engine::RepaintBoundary({.child = engine::MediaQuery({.data = media, .child = props.child})})});
  if (vp.capture && vp.capture->windowCorners) {
    content = engine::ClipRRect(
        {.clipper = std::make_shared<MockupScreenMask>(profileRadius(*vp.capture->windowCorners)),
         .clipBehavior = engine::Clip::antiAlias,
         .child = std::move(content)});
  }
  return mockupPositioned(window, std::move(content));
}

/// Veils over the system bars the capture reports, for the bars shown.
void addSystemBarVeils(engine::BuildContext& context, const FaceProps& props, const MockupViewport& vp,
                       const engine::Rect& window, engine::WidgetList& layers) {
  if (!props.shown || !vp.capture || !vp.capture->systemBarInsets) return;
  const MockupInsets bars = *vp.capture->systemBarInsets;
  const engine::Color veilColor =
      CoreColorToToolkit::toValue(Theme::of(context).colorScheme().resolve(CoreColor(CoreColorToken::onSurface, 0.18)));
  const double l = window.left;
  const double t = window.top;
  if (bars.top > 0 && props.showStatusBar) {
    layers.push_back(veil(engine::Rect::fromLTWH(l, t, window.width(), bars.top), veilColor));
  }
  if (!props.showGestureBar) return;
  if (bars.right > 0) {
    layers.push_back(veil(engine::Rect::fromLTWH(window.right - bars.right, t, bars.right, window.height()), veilColor));
  }
  if (bars.bottom > 0) {
    layers.push_back(veil(engine::Rect::fromLTWH(l, window.bottom - bars.bottom, window.width(), bars.bottom), veilColor));
  }
  if (bars.left > 0) {
    layers.push_back(veil(engine::Rect::fromLTWH(l, t, bars.left, window.height()), veilColor));
  }
}

void addCameraHoles(const FaceProps& props, engine::WidgetList& layers) {
  if (!props.showCamera) return;
  const MockupViewport& viewport = props.viewport;
  const bool rimmed = !viewport.displaySpec.cameraHoles.empty();
  for (const auto& bound : viewport.cameraBounds()) {
    const engine::Rect r = toRect(bound);
    const auto radius = mockupPillRadius(r);
    engine::WidgetRef hole = engine::DecoratedBox(
        {.decoration = {.color = props.resolved.islandColor,
                        .border = rimmed ? std::optional(engine::Border::all(engine::Color(0xFF45474Au), 0.07 * r.width()))
                                         : std::nullopt,
                        .borderRadius = radius}});
    layers.push_back(mockupPositioned(r, engine::IgnorePointer({.child = engine::ExcludeSemantics({.child = std::move(hole)})})));
  }
}

/// The screen's layers in its rounded mask, under the glass seal.
engine::WidgetRef screenOf(const FaceProps& props, engine::WidgetList layers) {
  const MockupCorners corners = props.viewport.corners();
  const double seal = props.viewport.glassSeal();
  engine::WidgetRef screen = engine::ClipRRect(
      {.clipper = std::make_shared<MockupScreenMask>(profileRadius(corners)),
       .clipBehavior = engine::Clip::antiAlias,
       .child = engine::ColoredBox({.color = props.screenFill.value_or(props.resolved.screenColor),
                                    .child = Stacks({.fit = CoreStackFit::expand,
                                                     .clip = CoreClipBehavior::hardEdge,
                                                     .children = std::move(layers)})})});
  if (props.brightness) screen = BrightnessScope({.brightness = *props.brightness, .child = std::move(screen)});
  if (seal > 0) {
    screen = engine::DecoratedBox(
        {.decoration = {.color = engine::Color(0xFF17181Bu), .borderRadius = profileRadius(corners, seal)},
         .child = engine::Padding({.padding = engine::EdgeInsets::all(seal), .child = std::move(screen)})});
  }
  return screen;
}

/// The body's bezel around the screen, at the body's size.
engine::WidgetRef faceOf(engine::BuildContext& context, const FaceProps& props, engine::WidgetRef screen) {
  const MockupViewport& viewport = props.viewport;
  const double bezel = viewport.bezel();
  const ResolvedOutlinedContainer body = resolveOutlinedContainer(context, props.resolved.bodyStyle);
  engine::BoxDecoration bezelDecoration{.borderRadius = profileRadius(viewport.corners(), bezel)};
  if (body.gradient) {
    bezelDecoration.gradient = body.gradient;
  } else {
    bezelDecoration.color = body.color;
  }
  return engine::SizedBox(
      {.width = viewport.bodyWidth(),
       .height = viewport.bodyHeight(),
       .child = engine::DecoratedBox({.decoration = std::move(bezelDecoration),
                                      .child = engine::Padding({.padding = engine::EdgeInsets::all(bezel - viewport.glassSeal()),
                                                                .child = std::move(screen)})})});
}

}  // namespace mockup_profile_face_detail

engine::WidgetRef MockupProfileFace::build(engine::BuildContext& context) const {
  namespace d = mockup_profile_face_detail;
  const MockupViewport& vp = d::measured(props.viewport);
  // The screen: content in the measured window, veils, cut-outs and blur over it.
  const engine::Rect window = d::toRect(vp.window());
  engine::WidgetList layers{d::windowContent(context, props, vp, window)};
  d::addSystemBarVeils(context, props, vp, window, layers);
  d::addCameraHoles(props, layers);
  if (props.foldBlur) {
    layers.push_back(Position({.top = 0, .right = 0, .bottom = 0, .left = 0, .child = props.foldBlur}));
  }
  const engine::WidgetRef face = d::faceOf(context, props, d::screenOf(props, std::move(layers)));

  const double bodyWidth = props.viewport.bodyWidth();
  const double bodyHeight = props.viewport.bodyHeight();
  const double height = props.height.value_or(bodyWidth > 0 ? props.width * bodyHeight / bodyWidth : 0);
  return engine::SizedBox({.width = props.width,
                           .height = height,
                           .child = engine::FittedBox({.fit = engine::BoxFit::contain,
                                                       .alignment = engine::Alignment::center(),
                                                       .clipBehavior = engine::Clip::none,
                                                       .child = face})});
}

}  // namespace tarvik::kit
