#include "app/design/components/display/mockup_device.hpp"

#include "app/design/components/components/infra/inset_shadow.hpp"
#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/display/mockup_profile_face.hpp"
#include "app/design/components/layout/stacks.hpp"
#include "app/design/components/theme/brightness_scope.hpp"

#include "engine/painting/picture.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/safe_area.hpp"

#include <algorithm>

namespace tarvik::kit {

namespace mockup_device_detail {

engine::WidgetRef fill(engine::WidgetRef child) {
  return Position({.top = 0, .right = 0, .bottom = 0, .left = 0, .child = std::move(child)});
}

engine::WidgetRef button(const ResolvedMockupButton& b, engine::Color color, const engine::BorderRadius& radius) {
  const auto layer = [&](engine::BoxDecoration decoration) {
    decoration.borderRadius = radius;
    return fill(engine::DecoratedBox({.decoration = std::move(decoration)}));
  };
  return mockupPositioned(b.rect, Stacks({.clip = CoreClipBehavior::none,
                            .textDirection = CoreTextDirection::ltr,
                            .children = {layer({.color = color}), layer({.gradient = b.lengthGradient}),
                                         layer({.gradient = b.depthGradient})}}));
}

/// Clips to one rectangle of the box's coordinates, which may reach outside the box.
class FixedRectClip final : public engine::CustomClipper<engine::Rect> {
 public:
  explicit FixedRectClip(engine::Rect rect) : rect_(rect) {}
  engine::Rect getClip(engine::Size) const override { return rect_; }
  bool shouldReclip(const engine::CustomClipper<engine::Rect>& old) const override {
    const auto* o = dynamic_cast<const FixedRectClip*>(&old);
    return o == nullptr || !(o->rect_ == rect_);
  }

 private:
  engine::Rect rect_;
};

/// Fills what a rounded screen leaves of its rectangle: the bezel seen in its corners.
class ScreenCornerPainter final : public engine::CustomPainter {
 public:
  ScreenCornerPainter(engine::BorderRadius radius, engine::Color color) : radius_(radius), color_(color) {}
  void paint(engine::Canvas& canvas, engine::Size size) const override {
    if (radius_.isZero()) return;
    const engine::Rect rect = engine::Rect::fromLTWH(0, 0, size.width, size.height);
    engine::Path corners;
    corners.setFillType(engine::PathFillType::evenOdd);
    corners.addRect(rect);
    corners.addRRect(radius_.toRRect(rect));
    canvas.drawPath(corners, engine::Paint::fill(color_));
  }
  bool shouldRepaint(const engine::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const ScreenCornerPainter*>(&old);
    return o == nullptr || !(o->radius_ == radius_) || !(o->color_ == color_);
  }

 private:
  engine::BorderRadius radius_;
  engine::Color color_;
};

void addCameraSet(engine::WidgetList& out, const ResolvedMockupDevice& r) {
  out.push_back(mockupPart(r.islandRect, r.islandRadius, r.islandColor));
  if (r.lensRingRect) out.push_back(mockupPart(*r.lensRingRect, r.lensRingRadius, r.lensRingColor));
  out.push_back(mockupPart(r.lensRect, r.lensRadius, r.lensColor, r.lensGradient));
  out.push_back(mockupPart(r.lensGlintRect, r.lensGlintRadius, r.lensGlintColor));
}

engine::WidgetRef screen(engine::BuildContext& context, const ResolvedMockupDevice& r, const engine::WidgetRef& child) {
  const engine::MediaQueryData media =
      mockupFramedMediaData(engine::MediaQuery::maybeOf(context), r.screenRect.size(), r.safeAreaInsets);
  // The content repaints on its own layer, so an animating app leaves the frame's
  // blurred rims, shadows and status bar untouched.
  engine::WidgetList layers{fill(engine::RepaintBoundary(
      {.child = engine::MediaQuery({.data = media, .child = engine::SafeArea({.child = child})})}))};
  if (r.showStatusBar && r.statusBar) {
    for (auto& part : mockupStatusBarParts(*r.statusBar, r.screenColor)) layers.push_back(std::move(part));
  }
  if (r.showCamera && r.cameraPlacement == CoreMockupCameraPlacement::screen) addCameraSet(layers, r);
  if (r.showGestureBar) layers.push_back(mockupPart(r.gestureBarRect, r.gestureBarRadius, r.gestureBarColor));
  return engine::ClipRect(
      {.clipBehavior = engine::Clip::hardEdge,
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
    body.push_back(mockupPositioned(band, engine::Opacity({.opacity = r.antennaBandOpacity,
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
  // A bezel camera lies beside the screen, never over it, so it may be drawn before it.
  if (r.showCamera && r.cameraPlacement != CoreMockupCameraPlacement::screen) d::addCameraSet(bezel, r);
  body.push_back(mockupPositioned(r.bezelRect, Stacks({.clip = CoreClipBehavior::none, .children = std::move(bezel)})));
  const engine::WidgetRef frame = Stacks({.clip = CoreClipBehavior::none, .children = std::move(body)});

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

  // The frame is drawn as four pieces around the screen, each on its own layer clipped to
  // its strip, so a repaint of the content redraws only the screen: nothing of the body,
  // its shadows and blurred rims lies under it. The bezel shows only in the screen's
  // rounded-off corners, painted beneath the screen.
  const engine::Rect s = r.screenRect.shift(r.bezelRect.topLeft());
  const double w = r.bodyWidth;
  const double h = r.bodyHeight;
  const double m = std::max(w, h);  // room for the side buttons and the shadows
  engine::WidgetList pieces{engine::SizedBox({.width = w, .height = h})};
  for (const auto& strip : {engine::Rect::fromLTRB(-m, -m, w + m, s.top), engine::Rect::fromLTRB(-m, s.bottom, w + m, h + m),
                            engine::Rect::fromLTRB(-m, s.top, s.left, s.bottom),
                            engine::Rect::fromLTRB(s.right, s.top, w + m, s.bottom)}) {
    pieces.push_back(d::fill(engine::RepaintBoundary(
        {.child = engine::ClipRect({.clipper = std::make_shared<d::FixedRectClip>(strip),
                                    .clipBehavior = engine::Clip::hardEdge,
                                    .child = engine::RepaintBoundary({.child = frame})})})));
  }
  pieces.push_back(mockupPositioned(
      s, engine::CustomPaint({.foregroundPainter = std::make_shared<d::ScreenCornerPainter>(r.screenRadius, r.bezelColor),
                              .child = std::move(screen)})));

  return engine::Align(
      {.alignment = engine::Alignment::topCenter(),
       .child = engine::SizedBox(
           {.width = w, .child = Stacks({.clip = CoreClipBehavior::none, .children = std::move(pieces)})})});
}

}  // namespace tarvik::kit
