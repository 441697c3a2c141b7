#include "app/views/preview/tarvik_preview_measured_frame.hpp"

#include "app/views/preview/tarvik_preview_frame.hpp"
#include "app/views/preview/tarvik_preview_geometry.hpp"
#include "app/views/preview/tarvik_preview_guide_scope.hpp"

#include "app/design/components/display/mockup_device.hpp"
#include "app/design/components/display/mockup_foldable.hpp"
#include "app/design/components/display/mockup_foldable_style.hpp"
#include "app/design/components/display/resolved_mockup_device.hpp"
#include "app/design/core/component/contracts/mockup_foldable/fold_body_geometry.hpp"
#include "app/design/core/component/contracts/mockup_foldable/fold_pose.hpp"

#include "engine/animation/curves.hpp"
#include "engine/rendering/proxy_box.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/media_query.hpp"

#include "platform/async/weak_ptr.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <numbers>

namespace tarvik::views {

namespace {

using engine::WidgetRef;

constexpr double kMeasuredFrameMargin = 10;
constexpr double kMeasuredReferenceWidth = 480;
constexpr double kInfinityMeasured = std::numeric_limits<double>::infinity();


/// A 3 × 3 plane map, row-major: (x, y, 1) ↦ (X, Y, W).
using PlaneMap = std::array<double, 9>;

PlaneMap planeProduct(const PlaneMap& a, const PlaneMap& b) {
  PlaneMap out{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) out[r * 3 + c] += a[r * 3 + k] * b[k * 3 + c];
  return out;
}

/// The affine map that sends (0,0), (1,0) and (0,1) where `f` does.
template <class F>
PlaneMap planeBasis(F f) {
  const MockupPoint o = f(0, 0);
  const MockupPoint x = f(1, 0);
  const MockupPoint y = f(0, 1);
  return {x.x - o.x, y.x - o.x, o.x, x.y - o.y, y.y - o.y, o.y, 0, 0, 1};
}

PlaneMap planeOfFoldMatrix(const CoreFoldMatrix& m) { return {m[0], m[4], m[12], m[1], m[5], m[13], m[3], m[7], m[15]}; }

engine::Matrix4 matrixOfPlane(const PlaneMap& p) {
  return engine::Matrix4::fromColumnMajor({p[0], p[3], 0, p[6], p[1], p[4], 0, p[7], 0, 0, 1, 0, p[2], p[5], 0, p[8]});
}

class RenderFoldHitTarget final : public engine::RenderBox {
 public:
  void configure(const TarvikFoldHitTarget::Props& p) {
    contentKey_ = p.contentKey;
    regions_ = p.regions;
    windowWidth_ = p.windowWidth;
  }
  bool hitTest(engine::BoxHitTestResult& result, engine::Offset position) override {
    if (!size().contains(position)) return false;
    engine::Element* element = contentKey_.currentContext();
    auto* content = element ? dynamic_cast<engine::RenderBox*>(element->findRenderObject()) : nullptr;
    if (!content || !content->hasSize() || content->size().isEmpty()) return false;
    // The content may be laid out at another scale than the window's logical units.
    const double c = windowWidth_ > 0 ? content->size().width / windowWidth_ : 1;
    const engine::Matrix4 unscale = engine::Matrix4::diagonal3Values(1 / c, 1 / c, 1);
    for (const TarvikFoldHitRegion& region : regions_) {
      const engine::Matrix4 toStack = region.matrix * unscale;
      const auto point = toStack.inverseTransformPoint(position);
      if (!point) continue;
      const engine::Offset w = *point / c;
      const MockupRect& b = region.bounds;
      if (!(w.dx >= b.left && w.dx <= b.right() && w.dy >= b.top && w.dy <= b.bottom())) continue;
      if (result.addWithPaintTransform(toStack, position,
                                       [content](engine::BoxHitTestResult& r, engine::Offset p) {
                                         return content->hitTest(r, p);
                                       })) {
        return true;
      }
    }
    return false;
  }

 protected:
  engine::Size computeDryLayout(const engine::BoxConstraints& c) override { return c.biggest(); }
  void performLayout() override { setSize(constraints_.biggest()); }

 private:
  engine::GlobalKey contentKey_;
  std::vector<TarvikFoldHitRegion> regions_;
  double windowWidth_ = 0;
};

class MeasurementLayerState final : public engine::State<TarvikPreviewMeasurementLayer> {
 public:
  void initState() override {
    onGuidesShown_ = std::make_shared<const std::function<void(bool)>>(
        platform::bindWeak(weak_.weak(), [](MeasurementLayerState& self, bool shown) {
          if (!self.mounted() || self.pageDrawsGuides_ == shown) return;
          self.setState([&] { self.pageDrawsGuides_ = shown; });
        }));
  }

  WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    engine::WidgetList layers{TarvikPreviewGuideScope(
        {.svg = p.measurements ? std::optional(p.measurements->svg) : std::nullopt,
         .safeInsets = p.safeInsets,
         .onGuidesShown = onGuidesShown_,
         .child = p.child ? p.child : WidgetRef(engine::SizedBox({}))})};
    if (p.measurements && !pageDrawsGuides_) {
      layers.push_back(engine::IgnorePointer({.child = engine::CustomPaint({.painter = p.measurements->painter()})}));
    }
    return engine::Stack(
        {.fit = engine::StackFit::expand, .clipBehavior = engine::Clip::hardEdge, .children = std::move(layers)});
  }

 private:
  bool pageDrawsGuides_ = false;
  TarvikGuidesShownCallback onGuidesShown_;
  platform::WeakPtrFactory<MeasurementLayerState> weak_{this};
};

/// Fold angle and quarter turns, animated together.
struct MeasuredPose {
  double angle = 180;
  double turns = 0;
  bool operator==(const MeasuredPose&) const = default;
};

/// Quarter turns for the turning animation: landscapeRight turns back by one.
int measuredTurnsOf(MockupRotation r) {
  const int turns = preview_detail::clockwiseTurns(r);
  return turns == 3 ? -1 : turns;
}

class MeasuredFrameState final : public engine::State<TarvikPreviewMeasuredFrame> {
 public:
  void didUpdateWidget(const TarvikPreviewMeasuredFrame& old) override {
    if (old.props.device.profileId != widget().props.device.profileId) foldMoving_ = false;
  }
  void dispose() override {
    overlay_.setValue(nullptr);
    overlay_.dispose();
  }

  WidgetRef build(engine::BuildContext&) override {
    const TarvikPreviewDevice& device = widget().props.device;
    const MockupProfileSelection selection = *device.profileSelection();
    const std::optional<double> conditionAngle = device.condition ? device.condition->foldAngle : std::nullopt;
    const MockupViewport target = selection.resolve(conditionAngle);
    const bool foldable = device.kind == TarvikPreviewFrameKind::foldable;
    const MockupRotation rotation =
        foldable ? selection.profile->rotationFor(target.condition, MockupDisplay::cover) : target.condition.rotation;
    const MeasuredPose pose{.angle = device.foldAngle(), .turns = double(measuredTurnsOf(rotation))};
    std::optional<TarvikPreviewMeasurements> measurements;
    if (device.showSafeArea) measurements = TarvikPreviewMeasurements::fromViewport(target);

    return engine::NotificationListener<kit::MockupFoldMotionNotification>(
        {.onNotification =
             [this](const kit::MockupFoldMotionNotification& n) {
               if (n.moving != foldMoving_) setState([&] { foldMoving_ = n.moving; });
               return false;
             },
         .child = engine::TweenAnimationBuilder<MeasuredPose>(
             {.key = engine::ValueKey("tarvik.preview.frame.pose." + *device.profileId),
              .value = pose,
              .duration = std::chrono::milliseconds(420),
              .curve = engine::Curves::easeInOutCubic,
              .lerp = [](const MeasuredPose& a, const MeasuredPose& b, double t) {
                return MeasuredPose{a.angle + (b.angle - a.angle) * t, a.turns + (b.turns - a.turns) * t};
              },
              .builder = [this, selection, measurements, pose](engine::BuildContext& context, const MeasuredPose& now,
                                                                const WidgetRef&) -> WidgetRef {
                return frame(context, selection, measurements, now.angle,
                             (now.turns - pose.turns) * std::numbers::pi / 2);
              }})});
  }

 private:
  WidgetRef frame(engine::BuildContext& context, const MockupProfileSelection& selection,
                  std::optional<TarvikPreviewMeasurements> measurements, double a, double theta) {
    const auto& p = widget().props;
    const bool foldable = p.device.kind == TarvikPreviewFrameKind::foldable;
    const MockupViewport v = foldable ? resolvePreviewFold(selection, a) : selection.resolve();
    if (measurements && v.display() != selection.condition.display) {
      measurements = TarvikPreviewMeasurements::fromViewport(v);
    }
    const auto phone = kit::resolveMockupDevice(context, CoreMockupDevice::phone, CoreMockupOrientation::portrait,
                                                kMeasuredReferenceWidth);
    std::optional<kit::ResolvedMockupFoldable> fold;
    if (foldable) {
      fold = kit::resolveMockupFoldable(context, kMeasuredReferenceWidth, {.profile = selection});
    }
    const engine::Size frameSize = fold ? engine::Size{fold->innerWidth, fold->innerHeight}
                                        : engine::Size{phone.bodyWidth, phone.bodyWidth * v.bodyHeight() / v.bodyWidth()};
    const bool cover = foldable && v.display() == MockupDisplay::cover;
    const bool folding = foldable && ((a > 0 && a < 180) || foldMoving_);

    const engine::Size fitSize = cover && fold ? engine::Size{fold->coverWidth, fold->coverHeight()} : frameSize;
    const MockupFrameFit fit = v.fitFrame(fitSize.width, fitSize.height);
    const MockupRect win = v.window();
    const double k = fit.scale;
    engine::Rect window = engine::Rect::fromLTWH(fit.screen.left + win.left * k, fit.screen.top + win.top * k,
                                                 win.width * k, win.height * k);
    engine::Rect bounds = engine::Rect::fromLTWH(0, 0, frameSize.width, frameSize.height);
    std::vector<TarvikFoldHitRegion> regions;
    if (fold && (cover || folding)) {
      const MockupProfile& profile = *selection.profile;
      const bool odd = fold->quarterTurns % 2 == 1;
      const CoreMockupFoldPose pose = CoreMockupFoldPose::compute({.bookFold = !profile.clamshell,
                                                                   .clamshell = profile.clamshell,
                                                                   .displayCamera = profile.displayCamera,
                                                                   .plain = false,
                                                                   .angle = a,
                                                                   .coverUntil = profile.coverUntil,
                                                                   .height = odd ? fold->innerWidth : fold->innerHeight,
                                                                   .depth = fold->slabThickness,
                                                                   .width = odd ? fold->innerHeight : fold->innerWidth});
      const engine::Size poseSize = odd ? engine::Size{frameSize.height, frameSize.width} : frameSize;
      // Window point → the fit frame → the fold pose (before the panel's projection).
      const PlaneMap sourceToPose = planeBasis([&](double x, double y) {
        const MockupRect r = v.rectInFoldPose(MockupRect::ltwh(window.left + x * k, window.top + y * k, 0, 0),
                                              fitSize.width, fitSize.height);
        return MockupPoint{r.left, r.top};
      });
      // Pose → frame: the stage turned back by the foldable's quarter turns.
      const PlaneMap orient = planeBasis([&](double x, double y) {
        const MockupRect r = preview_detail::turnClockwise(MockupRect::ltwh(x, y, 0, 0), poseSize.width,
                                                           poseSize.height, fold->quarterTurns);
        return MockupPoint{r.left, r.top};
      });
      const auto through = [&](const CoreFoldMatrix& panel) {
        return planeProduct(orient, planeProduct(planeOfFoldMatrix(panel), sourceToPose));
      };
      const auto mapRect = [](const PlaneMap& m, const engine::Rect& r) {
        return matrixOfPlane(m).transformRect(r);
      };
      if (!cover) bounds = engine::Rect::fromLTWH(frameSize.width / 2, frameSize.height / 2, 0, 0);
      // The device's outline at this pose: the frame grows to hold all of it.
      const auto cornersOf = [](const engine::BorderRadius& r) {
        return MockupCorners{r.bottomLeft.x, r.bottomRight.x, r.topLeft.x, r.topRight.x};
      };
      const MockupViewport open = selection.resolve(180.0);
      const std::optional<MockupRect> clamshellCover =
          profile.clamshell ? std::optional(fold->poseCoverBody()) : std::nullopt;
      const auto shells = MockupFoldBodyGeometry::slabShells(pose, &open, clamshellCover, cornersOf(fold->coverRadius),
                                                             cornersOf(fold->innerRadius), true);
      std::vector<const MockupPolygon*> outlines;
      if (!cover) {
        for (const auto& shell : shells) outlines.push_back(&shell.outline);
      }
      const MockupPolygon backing =
          MockupFoldBodyGeometry::backingClip(pose, profile.clamshell, fold->poseCoverBody(), cornersOf(fold->coverRadius),
                                              cornersOf(fold->innerRadius), fold->profileCoverRect.has_value(),
                                              profile.coverUntil);
      outlines.push_back(&backing);
      if (!shells.empty()) outlines.push_back(&shells.front().spine);
      const auto buttons = MockupFoldBodyGeometry::sideButtonOutlines(pose, profile.clamshell, clamshellCover, &open);
      for (const auto& b : buttons) outlines.push_back(&b);
      const auto grow = [&](engine::Rect r) {
        for (const MockupPolygon* outline : outlines) {
          for (const MockupPoint& q : *outline) {
            const MockupRect o = preview_detail::turnClockwise(MockupRect::ltwh(q.x, q.y, 0, 0), poseSize.width,
                                                               poseSize.height, fold->quarterTurns);
            r = engine::Rect::fromLTRB(std::min(r.left, o.left), std::min(r.top, o.top), std::max(r.right, o.left),
                                       std::max(r.bottom, o.top));
          }
        }
        return r;
      };
      if (cover && !folding) {
        const PlaneMap fitToFrame = planeProduct(
            orient, planeProduct(planeOfFoldMatrix(pose.cover.matrix), planeBasis([&](double x, double y) {
                                   const MockupRect r =
                                       v.rectInFoldPose(MockupRect::ltwh(x, y, 0, 0), fitSize.width, fitSize.height);
                                   return MockupPoint{r.left, r.top};
                                 })));
        bounds = mapRect(fitToFrame, engine::Rect::fromLTWH(0, 0, fitSize.width, fitSize.height));
        window = mapRect(fitToFrame, window);
        bounds = grow(bounds);
      } else if (folding) {
        bounds = grow(bounds);
        const MockupRect whole = MockupRect::ltwh(0, 0, win.width, win.height);
        if (cover) {
          if (pose.cover.visible) regions.push_back({whole, matrixOfPlane(through(pose.cover.matrix))});
        } else {
          // Each inner panel shows the part of the screen on its side of the fold line.
          const auto inverse = matrixOfPlane(sourceToPose).inverted();
          for (const auto& [face, part] :
               {std::pair{&pose.left, engine::Rect::fromLTRB(0, 0, fold->hingeOffset, poseSize.height)},
                std::pair{&pose.right, engine::Rect::fromLTRB(fold->hingeOffset, 0, poseSize.width, poseSize.height)}}) {
            if (!face->visible || !inverse) continue;
            const engine::Rect shown = inverse->transformRect(part);
            const double l = std::max(0.0, shown.left), t = std::max(0.0, shown.top);
            const double r = std::min(win.width, shown.right), b = std::min(win.height, shown.bottom);
            if (r <= l || b <= t) continue;
            regions.push_back({MockupRect::ltwh(l, t, r - l, b - t), matrixOfPlane(through(face->matrix))});
          }
        }
      }
    }

    WidgetRef content = engine::KeyedSubtree(
        {.key = contentKey_,
         .child = TarvikPreviewFoldScope(
             {.folding = folding,
              .overlay = &overlay_,
              .child = TarvikPreviewMeasurementLayer({.measurements = std::move(measurements),
                                                      .safeInsets = TarvikPreviewMeasurements::safeInsetsFor(v),
                                                      .child = p.surface})})});

    const std::optional<double> maxScale = p.maxScale;
    const engine::MediaQueryData* ambient = engine::MediaQuery::maybeOf(context);
    const engine::MediaQueryData media = ambient ? *ambient : engine::MediaQueryData{};
    return engine::LayoutBuilder(
        {.builder = [=, this](engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
          const double maxW = std::max(0.0, c.maxWidth - 2 * kMeasuredFrameMargin);
          const double maxH = std::max(0.0, c.maxHeight - 2 * kMeasuredFrameMargin);
          const double cs = std::abs(std::cos(theta));
          const double sn = std::abs(std::sin(theta));
          double sigma = std::min(maxW / (bounds.width() * cs + bounds.height() * sn),
                                  maxH / (bounds.width() * sn + bounds.height() * cs));
          if (maxScale && k > 0) sigma = std::min(sigma, *maxScale / k);
          if (!(sigma > 0) || !std::isfinite(sigma)) return engine::SizedBox({});
          const auto place = [&](const engine::Rect& r) {
            return engine::Rect::fromLTWH((r.left - bounds.left) * sigma, (r.top - bounds.top) * sigma,
                                          r.width() * sigma, r.height() * sigma);
          };
          engine::WidgetList stack;
          if (folding) {
            stack.push_back(engine::Positioned::fill(engine::IgnorePointer({.child = engine::FractionallySizedBox(
                                                                                {.widthFactor = 0.75,
                                                                                 .heightFactor = 0.75,
                                                                                 .child = overlayView()})})));
          }
          const engine::Rect deviceRect = place(engine::Rect::fromLTWH(0, 0, frameSize.width, frameSize.height));
          WidgetRef mockup;
          if (foldable) {
            MockupProfileSelection shown{selection.profile, v.condition, true};
            mockup = engine::MediaQuery(
                {.data = [&] {
                   engine::MediaQueryData d = media;
                   d.devicePixelRatio = media.devicePixelRatio * std::max(1.0, sigma);
                   return d;
                 }(),
                 .child = kit::MockupFoldable({.key = engine::ValueKey("tarvik.preview.frame.foldable"),
                                               .child = folding ? content : WidgetRef(engine::SizedBox({})),
                                               .foldAngle = a,
                                               .width = kMeasuredReferenceWidth,
                                               .profile = shown,
                                               .mockupFoldableStyle = CoreMockupFoldableStyle{
                                                   .foldDuration = std::chrono::milliseconds(0)}})});
          } else {
            mockup = kit::MockupDevice({.key = engine::ValueKey("tarvik.preview.frame.device"),
                                        .child = engine::SizedBox({}),
                                        .device = CoreMockupDevice::phone,
                                        .orientation = CoreMockupOrientation::portrait,
                                        .width = kMeasuredReferenceWidth,
                                        .finish = CoreMockupDeviceFinish::realistic,
                                        .profile = selection,
                                        .contentFit = MockupContentFit::fullScreen});
          }
          stack.push_back(engine::Positioned(
              {.left = deviceRect.left,
               .top = deviceRect.top,
               .width = deviceRect.width(),
               .height = deviceRect.height(),
               .child = engine::KeyedSubtree(
                   {.key = engine::ValueKey(*p.device.profileId),
                    .child = engine::FittedBox(
                        {.fit = engine::BoxFit::fill,
                         .child = engine::SizedBox(
                             {.width = frameSize.width, .height = frameSize.height, .child = mockup})})})}));
          if (folding) {
            const engine::Matrix4 toStack = engine::Matrix4::diagonal3Values(sigma, sigma, 1) *
                                            engine::Matrix4::translationValues(-bounds.left, -bounds.top);
            std::vector<TarvikFoldHitRegion> placed = regions;
            for (auto& region : placed) region.matrix = toStack * region.matrix;
            stack.push_back(engine::Positioned::fill(TarvikFoldHitTarget(
                {.contentKey = contentKey_, .regions = std::move(placed), .windowWidth = win.width})));
          } else {
            const engine::Rect r = place(window);
            stack.push_back(engine::Positioned(
                {.left = r.left,
                 .top = r.top,
                 .width = r.width(),
                 .height = r.height(),
                 .child = TarvikPreviewProfileScreen({.viewport = v,
                                                      .pixelScale = win.width > 0 ? r.width() / win.width : 1,
                                                      .cameraColor = phone.islandColor,
                                                      .child = content})}));
          }
          const engine::Size body{bounds.width() * sigma, bounds.height() * sigma};
          return engine::Center(
              {.child = engine::SizedBox(
                   {.key = engine::ValueKey("tarvik.preview.frame.body"),
                    .width = body.width,
                    .height = body.height,
                    .child = engine::Transform(
                        {.key = engine::ValueKey("tarvik.preview.frame.rotation"),
                         .transform = engine::Matrix4::rotationZ(theta),
                         .alignment = engine::Alignment::center(),
                         .transformHitTests = true,
                         .child = engine::Stack({.clipBehavior = engine::Clip::none, .children = std::move(stack)})})})});
        }});
  }

  WidgetRef overlayView() {
    return engine::ListenableBuilder({.listenable = &overlay_,
                                      .builder = [this](engine::BuildContext&, const WidgetRef&) -> WidgetRef {
                                        const WidgetRef& slot = overlay_.value();
                                        return slot ? slot : WidgetRef(engine::SizedBox({}));
                                      }});
  }

  engine::GlobalKey contentKey_{"tarvik.preview.frame.content"};
  engine::ValueNotifier<WidgetRef> overlay_{nullptr};
  bool foldMoving_ = false;
};

}  // namespace

std::unique_ptr<engine::RenderObject> TarvikFoldHitTarget::createRenderObject(engine::BuildContext&) const {
  auto box = std::make_unique<RenderFoldHitTarget>();
  box->configure(props);
  return box;
}

void TarvikFoldHitTarget::updateRenderObject(engine::BuildContext&, engine::RenderObject& renderObject) const {
  static_cast<RenderFoldHitTarget&>(renderObject).configure(props);
}

std::unique_ptr<engine::StateBase> TarvikPreviewMeasurementLayer::createState() const {
  return std::make_unique<MeasurementLayerState>();
}

const TarvikPreviewFoldScope* TarvikPreviewFoldScope::maybeOf(engine::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<TarvikPreviewFoldScope>();
}

std::unique_ptr<engine::StateBase> TarvikPreviewMeasuredFrame::createState() const {
  return std::make_unique<MeasuredFrameState>();
}

}  // namespace tarvik::views
