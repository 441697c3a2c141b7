#include "app/views/preview/tarvik_preview_frame.hpp"

#include "app/views/preview/tarvik_preview_measured_frame.hpp"
#include "app/views/preview/tarvik_preview_viewport.hpp"

#include "app/design/components/display/mockup_browser.hpp"
#include "app/design/components/display/mockup_device.hpp"
#include "app/design/components/display/mockup_foldable.hpp"
#include "app/design/components/display/mockup_foldable_style.hpp"
#include "app/design/components/display/resolved_mockup_device.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/animation/curves.hpp"
#include "engine/overlays/layer_link.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/implicit_animations.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tarvik::views {

namespace {

using engine::WidgetRef;

constexpr int kFrameBisectionSteps = 16;

/// The whole browser window in the surface's coordinates, rounded by the content radius:
/// only the corners below the title bar cut the surface.
class PreviewContentCorners final : public engine::CustomClipper<engine::RRect> {
 public:
  PreviewContentCorners(engine::EdgeInsets insets, engine::BorderRadius radius)
      : insets_(insets), radius_(radius) {}
  engine::RRect getClip(engine::Size size) const override {
    const engine::Rect r = engine::Rect::fromLTRB(-insets_.left, -insets_.top, size.width + insets_.right,
                                                  size.height + insets_.bottom);
    return engine::RRect::fromRectAndCorners(r, radius_.topLeft, radius_.topRight, radius_.bottomRight,
                                             radius_.bottomLeft);
  }
  bool shouldReclip(const engine::CustomClipper<engine::RRect>& old) const override {
    const auto* o = dynamic_cast<const PreviewContentCorners*>(&old);
    return !o || !(o->insets_ == insets_) || !(o->radius_ == radius_);
  }

 private:
  engine::EdgeInsets insets_;
  engine::BorderRadius radius_;
};

/// One fixed rounded rectangle.
class PreviewGlassClip final : public engine::CustomClipper<engine::RRect> {
 public:
  explicit PreviewGlassClip(engine::RRect rrect) : rrect_(rrect) {}
  engine::RRect getClip(engine::Size) const override { return rrect_; }
  bool shouldReclip(const engine::CustomClipper<engine::RRect>& old) const override {
    const auto* o = dynamic_cast<const PreviewGlassClip*>(&old);
    return !o || !(o->rrect_ == rrect_);
  }

 private:
  engine::RRect rrect_;
};

class PreviewSafeAreaPainter final : public engine::CustomPainter {
 public:
  explicit PreviewSafeAreaPainter(engine::Color ink) : ink_(ink) {}
  void paint(engine::Canvas& canvas, engine::Size size) const override {
    // The framed surface already leaves out the device's safe insets, so the safe
    // rectangle is the whole box and the bands are empty; the outline marks its edges.
    const engine::Rect box = engine::Rect::fromLTWH(0, 0, size.width, size.height);
    const engine::Rect safe = box;
    if (safe.width() <= 0 || safe.height() <= 0) return;
    const engine::Paint band = engine::Paint::fill(ink_.withOpacity(0.18));
    for (const engine::Rect& r : {engine::Rect::fromLTRB(box.left, box.top, box.right, safe.top),
                                  engine::Rect::fromLTRB(box.left, safe.bottom, box.right, box.bottom),
                                  engine::Rect::fromLTRB(box.left, safe.top, safe.left, safe.bottom),
                                  engine::Rect::fromLTRB(safe.right, safe.top, box.right, safe.bottom)}) {
      if (r.width() > 0 && r.height() > 0) canvas.drawRect(r, band);
    }
    const engine::Paint line = engine::Paint::fill(ink_);
    canvas.drawRect(engine::Rect::fromLTWH(safe.left, safe.top, safe.width(), 1), line);
    canvas.drawRect(engine::Rect::fromLTWH(safe.left, safe.bottom - 1, safe.width(), 1), line);
    canvas.drawRect(engine::Rect::fromLTWH(safe.left, safe.top, 1, safe.height()), line);
    canvas.drawRect(engine::Rect::fromLTWH(safe.right - 1, safe.top, 1, safe.height()), line);
  }
  bool shouldRepaint(const engine::CustomPainter& old) const override {
    const auto* o = dynamic_cast<const PreviewSafeAreaPainter*>(&old);
    return !o || !(o->ink_ == ink_);
  }

 private:
  engine::Color ink_;
};

/// A frame built around a slot, with the live surface floated above the slot through a
/// layer link: the surface is never part of the frame's own tree.
class PreviewSurfaceOnTop final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::function<WidgetRef(WidgetRef slot)> frameBuilder{};
    engine::Size size{};
    WidgetRef surface{};
    std::shared_ptr<const engine::CustomClipper<engine::RRect>> clipper{};
  };
  explicit PreviewSurfaceOnTop(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class PreviewSurfaceOnTopState final : public engine::State<PreviewSurfaceOnTop> {
 public:
  WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    WidgetRef slot = engine::CompositedTransformTarget(
        {.key = engine::ValueKey("tarvik.preview.frame.slot"),
         .link = &link_,
         .child = engine::SizedBox({.width = engine::kInfinity, .height = engine::kInfinity})});
    return engine::Stack(
        {.clipBehavior = engine::Clip::none,
         .children = {p.frameBuilder(std::move(slot)),
                      engine::Positioned(
                          {.left = 0,
                           .top = 0,
                           .child = engine::CompositedTransformFollower(
                               {.link = &link_,
                                .showWhenUnlinked = false,
                                .child = engine::SizedBox(
                                    {.width = p.size.width,
                                     .height = p.size.height,
                                     .child = engine::ClipRRect({.clipper = p.clipper,
                                                                 .clipBehavior = engine::Clip::antiAlias,
                                                                 .child = p.surface})})})})}});
  }

 private:
  engine::LayerLink link_;
};

std::unique_ptr<engine::StateBase> PreviewSurfaceOnTop::createState() const {
  return std::make_unique<PreviewSurfaceOnTopState>();
}

CoreMockupDevice previewMockupKind(TarvikPreviewFrameKind kind) {
  return kind == TarvikPreviewFrameKind::tablet ? CoreMockupDevice::tablet : CoreMockupDevice::phone;
}

CoreMockupDeviceStyle previewAspect(double width, double height) {
  CoreMockupDeviceStyle s;
  s.aspectWidth = width;
  s.aspectHeight = height;
  return s;
}

kit::ResolvedMockupDevice previewResolveDevice(engine::BuildContext& context, TarvikPreviewFrameKind kind,
                                               CoreMockupOrientation orientation, double width,
                                               const CoreMockupDeviceStyle& style) {
  return kit::resolveMockupDevice(context, previewMockupKind(kind), orientation, width,
                                  kit::MockupDeviceOptions{.mockupDeviceStyle = style});
}

double previewBrowserBorder(const kit::ResolvedMockupBrowser& browser) {
  return browser.frameStyle.borderWidth.value_or(1);
}

/// Bisects [0, upper] for the largest width whose `fits` holds.
template <class Fits>
double previewBisect(double upper, Fits fits) {
  double lo = 0;
  double hi = upper;
  for (int i = 0; i < kFrameBisectionSteps; ++i) {
    const double mid = (lo + hi) / 2;
    if (fits(mid)) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return lo;
}

engine::Size previewClampSize(engine::Size s, engine::Size limit) {
  return {std::clamp(s.width, 0.0, std::max(0.0, limit.width)), std::clamp(s.height, 0.0, std::max(0.0, limit.height))};
}

}  // namespace

CoreMockupDeviceStyle tarvikPreviewChromeStyle(double screenWidth, double designWidth, engine::Color background) {
  const double ratio = designWidth > 0 ? std::clamp(screenWidth / designWidth, 0.0, 1.0) : 0.0;
  const uint32_t fg = background.computeLuminance() > 0.4 ? 0xFF111111u : 0xFFF8F8F8u;
  CoreMockupDeviceStyle s;
  s.screenColor = CoreColor(background.value);
  s.statusBarColor = CoreColor(fg);
  s.statusBarBatteryOutlineColor = CoreColor(fg);
  s.statusBarBatteryCapColor = CoreColor(fg);
  s.homeIndicatorColor = CoreColor(fg);
  s.statusBarTextStyle = CoreTextStyle{.fontSize = 17, .fontWeight = 600, .color = CoreColor(fg)};
  s.pointScale = ratio;
  s.landscapePointScale = ratio;
  return s;
}

WidgetRef TarvikPreviewProfileScreen::build(engine::BuildContext&) const {
  const MockupViewport& v = props.viewport;
  const double k = props.pixelScale;
  const MockupRect win = v.window();
  const MockupCorners c = v.corners();
  const engine::Rect display = engine::Rect::fromLTRB(-win.left * k, -win.top * k, v.width() * k - win.left * k,
                                                      v.height() * k - win.top * k);
  const engine::RRect glass = engine::RRect::fromRectAndCorners(
      display, engine::Radius::circular(c.topLeft * k), engine::Radius::circular(c.topRight * k),
      engine::Radius::circular(c.bottomRight * k), engine::Radius::circular(c.bottomLeft * k));

  WidgetRef content = props.child;
  if (v.capture && v.capture->windowCorners) {
    const MockupCorners& w = *v.capture->windowCorners;
    content = engine::ClipRRect({.borderRadius = engine::BorderRadius{engine::Radius::circular(w.topLeft * k),
                                                                      engine::Radius::circular(w.topRight * k),
                                                                      engine::Radius::circular(w.bottomRight * k),
                                                                      engine::Radius::circular(w.bottomLeft * k)},
                                 .clipBehavior = engine::Clip::antiAlias,
                                 .child = content});
  }
  engine::WidgetList layers{engine::Positioned::fill(content)};
  for (const MockupRect& cam : v.cameraBounds()) {
    layers.push_back(engine::Positioned(
        {.left = (cam.left - win.left) * k,
         .top = (cam.top - win.top) * k,
         .width = cam.width * k,
         .height = cam.height * k,
         .child = engine::IgnorePointer({.child = engine::DecoratedBox(
                                             {.decoration = engine::BoxDecoration{
                                                  .color = props.cameraColor,
                                                  .borderRadius = engine::BorderRadius::all(
                                                      engine::Radius::circular(cam.height * k / 2))}})})}));
  }
  return engine::ClipRRect(
      {.clipper = std::make_shared<PreviewGlassClip>(glass),
       .clipBehavior = engine::Clip::antiAlias,
       .child = engine::Stack({.fit = engine::StackFit::expand, .clipBehavior = engine::Clip::hardEdge,
                               .children = std::move(layers)})});
}

WidgetRef TarvikPreviewSafeAreaGuide::build(engine::BuildContext& context) const {
  if (!props.visible) return engine::SizedBox::expand(props.child);
  const kit::ThemeData& theme = kit::Theme::of(context);
  const engine::Color ink = kit::CoreColorToToolkit::toValue(theme.colorScheme().resolve(theme.colorScheme().info()));
  return engine::Stack(
      {.fit = engine::StackFit::expand,
       .children = {props.child ? props.child : WidgetRef(engine::SizedBox({})),
                    engine::IgnorePointer(
                        {.child = engine::CustomPaint({.painter = std::make_shared<PreviewSafeAreaPainter>(ink)})})}});
}

engine::Size TarvikPreviewFramedSurface::targetSize(engine::BuildContext& context, engine::Size available) const {
  const TarvikPreviewDevice& d = props.device;
  const double s = kit::Theme::of(context).scaling();
  const double maxW = available.width;
  const double maxH = available.height;
  switch (d.kind) {
    case TarvikPreviewFrameKind::phone:
    case TarvikPreviewFrameKind::tablet: {
      const double W = d.width;
      const double H = d.height;
      const auto orientation = W > H ? CoreMockupOrientation::landscape : CoreMockupOrientation::portrait;
      const CoreMockupDeviceStyle a = previewAspect(W, H).merge(props.deviceStyle);
      double u = std::min(std::max(maxW - 3 * s, 24 * s), std::max(W, 24 * s)) / s;
      if (props.frameFitFraction) {
        u = std::clamp(u, 0.0, *props.frameFitFraction * W / props.scaling.sizeFactor);
      }
      const double x = previewBisect(u, [&](double mid) {
        const double h = previewResolveDevice(context, d.kind, orientation, mid, a).bodyHeight;
        return h <= maxH;  // false for NaN
      });
      const double r = previewResolveDevice(context, d.kind, orientation, x, a).screenRect.width();
      const CoreMockupDeviceStyle chrome = tarvikPreviewChromeStyle(r, W, props.backgroundColor).merge(a);
      const auto resolved = previewResolveDevice(context, d.kind, orientation, x, chrome);
      return {resolved.screenRect.width(),
              resolved.screenRect.height() - (resolved.safeAreaInsets.top + resolved.safeAreaInsets.bottom)};
    }
    case TarvikPreviewFrameKind::foldable: {
      const double x = previewBisect(maxW / s, [&](double mid) {
        const auto f = kit::resolveMockupFoldable(context, mid);
        return f.innerWidth <= maxW && f.innerHeight <= maxH;
      });
      const auto f = kit::resolveMockupFoldable(context, x);
      return {f.innerScreenRect.width(), f.innerScreenRect.height()};
    }
    case TarvikPreviewFrameKind::desktop: {
      const auto browser = kit::resolveMockupBrowser(context);
      const double b = previewBrowserBorder(browser);
      const engine::EdgeInsets& i = browser.contentPadding;
      return {std::clamp(maxW - (i.left + i.right) - 2 * b * s, 0.0, std::max(0.0, maxW)),
              std::clamp(maxH - (i.top + i.bottom) - 2 * b * s, 0.0, std::max(0.0, maxH))};
    }
    case TarvikPreviewFrameKind::plain:
      return {maxW, maxH};
  }
  return {maxW, maxH};
}

WidgetRef TarvikPreviewFramedSurface::build(engine::BuildContext&) const {
  const Props p = props;
  const TarvikPreviewDevice& d = p.device;

  // The live page: the device published above it, the safe-area outline for plain
  // presets, and the caller's surface under the pane's key.
  WidgetRef surface = TarvikPreviewViewport(
      {.device = d,
       .child = engine::LayoutBuilder(
           {.builder = [p](engine::BuildContext& context, const engine::BoxConstraints& c) -> WidgetRef {
             WidgetRef page = p.contentBuilder ? p.contentBuilder(context, p.url, c.biggest()) : WidgetRef(engine::SizedBox({}));
             return TarvikPreviewSafeAreaGuide(
                 {.visible = p.device.showSafeArea && !p.device.profileId,
                  .child = engine::KeyedSubtree({.key = p.contentKey, .child = std::move(page)})});
           }})});

  if (d.profileId) {
    return kit::AdaptiveScaler(
        {.scaling = p.scaling,
         .child = TarvikPreviewMeasuredFrame({.key = engine::ValueKey("tarvik.preview.viewport_transition"),
                                              .device = d,
                                              .surface = surface,
                                              .maxScale = p.frameFitFraction})});
  }

  auto self = std::make_shared<const TarvikPreviewFramedSurface>(*this);
  return kit::AdaptiveScaler(
      {.scaling = p.scaling,
       .child = engine::LayoutBuilder({.builder = [self, surface](engine::BuildContext& context,
                                                                  const engine::BoxConstraints& c) -> WidgetRef {
         const engine::Size target = self->targetSize(context, c.biggest());
         return engine::Center({.child = engine::TweenAnimationBuilder<engine::Size>(
                                    {.key = engine::ValueKey("tarvik.preview.viewport_transition"),
                                     .value = target,
                                     .duration = std::chrono::milliseconds(300),
                                     .curve = engine::Curves::easeInOut,
                                     .lerp = [](const engine::Size& a, const engine::Size& b, double t) {
                                       return engine::Size::lerp(a, b, t);
                                     },
                                     .builder = [self, surface, target](engine::BuildContext& ctx, const engine::Size& animated,
                                                                        const WidgetRef&) -> WidgetRef {
                                       return self->frameAround(ctx, previewClampSize(animated, target), surface);
                                     }})});
       }})});
}

WidgetRef TarvikPreviewFramedSurface::frameAround(engine::BuildContext& context, engine::Size S, WidgetRef surface) const {
  const TarvikPreviewDevice& d = props.device;
  const double s = kit::Theme::of(context).scaling();
  switch (d.kind) {
    case TarvikPreviewFrameKind::phone:
    case TarvikPreviewFrameKind::tablet: {
      const auto deviceOrientation =
          d.width > d.height ? CoreMockupOrientation::landscape : CoreMockupOrientation::portrait;
      const CoreMockupDeviceStyle chrome =
          tarvikPreviewChromeStyle(S.width, d.width, props.backgroundColor).merge(props.deviceStyle);
      const auto r100 = previewResolveDevice(context, d.kind, deviceOrientation, 100, chrome);
      const double c100 = r100.bodyWidth - r100.screenRect.width();
      const double v = r100.safeAreaInsets.top + r100.safeAreaInsets.bottom;
      const auto o = S.width > S.height + v ? CoreMockupOrientation::landscape : CoreMockupOrientation::portrait;
      const CoreMockupDeviceStyle b = chrome.merge(previewAspect(S.width, S.height + v));
      const double width = (c100 + S.width) / s;
      const auto outer = previewResolveDevice(context, d.kind, o, width, b);
      return engine::SizedBox(
          {.width = outer.bodyWidth,
           .height = outer.bodyHeight,
           .child = kit::MockupDevice({.key = engine::ValueKey("tarvik.preview.frame.device"),
                                       .child = std::move(surface),
                                       .device = previewMockupKind(d.kind),
                                       .orientation = o,
                                       .width = width,
                                       .finish = CoreMockupDeviceFinish::realistic,
                                       .mockupDeviceStyle = b,
                                       .contentFit = MockupContentFit::fullScreen})});
    }
    case TarvikPreviewFrameKind::foldable: {
      const double w = previewBisect(2 * S.longestSide(), [&](double mid) {
        const auto f = kit::resolveMockupFoldable(context, mid);
        return f.innerScreenRect.width() <= S.width && f.innerScreenRect.height() <= S.height;
      });
      const auto f = kit::resolveMockupFoldable(context, w);
      return engine::SizedBox({.width = f.innerWidth,
                               .height = f.innerHeight,
                               .child = kit::MockupFoldable({.key = engine::ValueKey("tarvik.preview.frame.foldable"),
                                                             .child = std::move(surface),
                                                             .foldAngle = 180,
                                                             .width = w})});
    }
    case TarvikPreviewFrameKind::desktop: {
      const auto browser = kit::resolveMockupBrowser(context);
      const double b = previewBrowserBorder(browser);
      const engine::EdgeInsets i = browser.contentPadding;
      const double height = S.height;
      return engine::SizedBox(
          {.width = S.width + i.left + i.right + 2 * b * s,
           .child = PreviewSurfaceOnTop(
               {.frameBuilder = [height](WidgetRef slot) -> WidgetRef {
                  return kit::MockupBrowser({.key = engine::ValueKey("tarvik.preview.frame.desktop"),
                                             .child = engine::SizedBox({.height = height, .child = std::move(slot)})});
                },
                .size = S,
                .surface = std::move(surface),
                .clipper = std::make_shared<PreviewContentCorners>(i, browser.contentRadius)})});
    }
    case TarvikPreviewFrameKind::plain:
      return engine::SizedBox({.width = S.width,
                               .height = S.height,
                               .child = engine::ClipRRect({.borderRadius = engine::BorderRadius::all(engine::Radius::circular(4)),
                                                           .clipBehavior = engine::Clip::antiAlias,
                                                           .child = std::move(surface)})});
  }
  return surface;
}

}  // namespace tarvik::views
