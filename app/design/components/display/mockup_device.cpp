#include "app/design/components/display/mockup_device.hpp"

#include "app/design/components/components/infra/inset_shadow.hpp"
#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/display/mockup_profile_face.hpp"
#include "app/design/components/layout/stacks.hpp"
#include "app/design/components/theme/brightness_scope.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/safe_area.hpp"

namespace tarvik::kit {

namespace mockup_device_detail {

engine::WidgetRef fill(engine::WidgetRef child) {
  return Position({.top = 0, .right = 0, .bottom = 0, .left = 0, .child = std::move(child)});
}

engine::WidgetRef at(const engine::Rect& rect, engine::WidgetRef child) {
  return Position({.top = rect.top, .left = rect.left, .width = rect.width(), .height = rect.height(),
                   .child = std::move(child)});
}

engine::WidgetRef button(const ResolvedMockupButton& b, engine::Color color, const engine::BorderRadius& radius) {
  const auto layer = [&](engine::BoxDecoration decoration) {
    decoration.borderRadius = radius;
    return fill(engine::DecoratedBox({.decoration = std::move(decoration)}));
  };
  return at(b.rect, Stacks({.clip = CoreClipBehavior::none,
                            .textDirection = CoreTextDirection::ltr,
                            .children = {layer({.color = color}), layer({.gradient = b.lengthGradient}),
                                         layer({.gradient = b.depthGradient})}}));
}

void addCameraSet(engine::WidgetList& out, const ResolvedMockupDevice& r) {
  out.push_back(mockupPart(r.islandRect, r.islandRadius, r.islandColor));
  if (r.lensRingRect) out.push_back(mockupPart(*r.lensRingRect, r.lensRingRadius, r.lensRingColor));
  out.push_back(mockupPart(r.lensRect, r.lensRadius, r.lensColor, r.lensGradient));
  out.push_back(mockupPart(r.lensGlintRect, r.lensGlintRadius, r.lensGlintColor));
}

engine::WidgetRef screen(engine::BuildContext& context, const ResolvedMockupDevice& r, const engine::WidgetRef& child) {
  const engine::MediaQueryData media =
      mockupFramedMediaData(engine::MediaQuery::maybeOf(context), r.screenRect.size(), r.safeAreaInsets);
  engine::WidgetList layers{fill(engine::MediaQuery({.data = media, .child = engine::SafeArea({.child = child})}))};
  if (r.showStatusBar && r.statusBar) {
    for (auto& part : mockupStatusBarParts(*r.statusBar, r.screenColor)) layers.push_back(std::move(part));
  }
  if (r.showCamera && r.cameraPlacement == CoreMockupCameraPlacement::screen) addCameraSet(layers, r);
  if (r.showGestureBar) layers.push_back(mockupPart(r.gestureBarRect, r.gestureBarRadius, r.gestureBarColor));
  return engine::ClipRRect(
      {.clipper = std::make_shared<MockupScreenMask>(r.screenRadius),
       .clipBehavior = engine::Clip::antiAlias,
       .child = engine::ColoredBox({.color = r.screenColor,
                                    .child = Stacks({.fit = CoreStackFit::expand,
                                                     .clip = CoreClipBehavior::hardEdge,
                                                     .children = std::move(layers)})})});
}

}  // namespace mockup_device_detail

engine::WidgetRef MockupDevice::build(engine::BuildContext& context) const {
  namespace d = mockup_device_detail;
  const MockupDeviceOptions options{.finish = props.finish,
                                    .mockupDeviceStyle = props.mockupDeviceStyle,
                                    .showCamera = props.showCamera,
                                    .showGestureBar = props.showGestureBar,
                                    .showStatusBar = props.showStatusBar};
  const ResolvedMockupDevice r = resolveMockupDevice(context, props.device, props.orientation, props.width, options);

  if (props.profile) {
    return engine::Align({.alignment = engine::Alignment::topCenter(),
                          .child = MockupProfileFace({.viewport = props.profile->resolve(),
                                                      .width = r.bodyWidth,
                                                      .resolved = r,
                                                      .brightness = props.brightness,
                                                      .showCamera = r.showCamera,
                                                      .showStatusBar = r.showStatusBar,
                                                      .showGestureBar = r.showGestureBar,
                                                      .child = props.child})});
  }

  engine::WidgetList body;
  for (const auto* b : {&r.powerButton, &r.volumeUpButton, &r.volumeDownButton}) {
    if (*b) body.push_back(d::button(**b, r.buttonColor, r.buttonRadius));
  }
  body.push_back(OutlinedContainer({.style = r.bodyStyle, .role = CoreSurfaceRole::content}));
  if (r.rimHighlight) body.push_back(mockupRim(*r.rimHighlight));
  if (r.rimSheen) {
    engine::WidgetRef sheen =
        engine::CustomPaint({.painter = std::make_shared<MockupStrokePainter>(*r.rimSheen, false)});
    if (r.rimSheenBlur > 0) {
      sheen = engine::ImageFiltered(
          {.imageFilter = engine::ImageFilter::blur(r.rimSheenBlur, r.rimSheenBlur, engine::TileMode::decal),
           .child = std::move(sheen)});
    }
    body.push_back(d::fill(engine::Opacity({.opacity = r.rimSheenOpacity, .child = std::move(sheen)})));
  }
  for (const auto& band : r.antennaBands) {
    body.push_back(d::at(band, engine::Opacity({.opacity = r.antennaBandOpacity,
                                                .child = engine::DecoratedBox(
                                                    {.decoration = {.gradient = r.antennaBandGradient}})})));
  }

  engine::WidgetList bezel;
  if (r.bezelEdge) bezel.push_back(mockupRim(*r.bezelEdge, true));
  engine::WidgetRef bezelFill =
      engine::DecoratedBox({.decoration = {.color = r.bezelColor, .borderRadius = r.bezelRadius}});
  if (r.bezelGlow) {
    bezelFill = InsetShadow({.shadows = {*r.bezelGlow}, .borderRadius = r.bezelRadius, .child = std::move(bezelFill)});
  }
  bezel.push_back(d::fill(std::move(bezelFill)));
  engine::WidgetRef screen;
  if (props.brightness) {
    const auto device = props.device;
    const auto orientation = props.orientation;
    const double width = props.width;
    const auto child = props.child;
    screen = BrightnessScope({.brightness = *props.brightness,
                              .child = engine::Builder({.builder = [=](engine::BuildContext& inner) {
                                return d::screen(inner, resolveMockupDevice(inner, device, orientation, width, options),
                                                 child);
                              }})});
  } else {
    screen = d::screen(context, r, props.child);
  }
  bezel.push_back(d::at(r.screenRect, std::move(screen)));
  if (r.showCamera && r.cameraPlacement != CoreMockupCameraPlacement::screen) d::addCameraSet(bezel, r);
  body.push_back(d::at(r.bezelRect, Stacks({.clip = CoreClipBehavior::none, .children = std::move(bezel)})));

  return engine::Align(
      {.alignment = engine::Alignment::topCenter(),
       .child = engine::SizedBox(
           {.width = r.bodyWidth, .child = Stacks({.clip = CoreClipBehavior::none, .children = std::move(body)})})});
}

}  // namespace tarvik::kit
