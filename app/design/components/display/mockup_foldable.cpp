#include "app/design/components/display/mockup_foldable.hpp"

#include "app/design/components/display/mockup_device.hpp"
#include "app/design/components/display/mockup_foldable_painters.hpp"
#include "app/design/components/display/mockup_foldable_parts.hpp"
#include "app/design/components/display/mockup_foldable_style.hpp"
#include "app/design/components/display/mockup_profile_face.hpp"
#include "app/design/components/display/resolved_mockup_device.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/component/contracts/mockup_foldable/fold_body_geometry.hpp"
#include "app/design/core/component/contracts/mockup_foldable/optics_projection.hpp"

#include "engine/animation/animation_controller.hpp"
#include "engine/rendering/snapshot.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/safe_area.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/snapshot_widget.hpp"
#include "engine/widgets/text.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "engine/widgets/transitions.hpp"
#include "engine/widgets/widgets_binding.hpp"

#include "platform/async/weak_ptr.hpp"

#include <chrono>
#include <cmath>
#include <numbers>

namespace tarvik::kit {

namespace mockup_foldable_detail {

using engine::Size;
using engine::WidgetRef;
using namespace std::chrono_literals;

constexpr engine::Color kButtonShadow(0xFF0E1014);
constexpr double kMovingCaptureScale = 0.5;

/// `child`, laid out at `size`, turned by `turns` quarter turns about its centre in a box
/// of the turned size; hit tests turn with it.
WidgetRef quarterTurned(int turns, Size size, WidgetRef child) {
  turns = ((turns % 4) + 4) % 4;
  if (turns == 0) return child;
  const bool odd = turns % 2 == 1;
  return engine::SizedBox({.width = odd ? size.height : size.width,
                           .height = odd ? size.width : size.height,
                           .child = engine::Transform({.transform = engine::Matrix4::rotationZ(turns * std::numbers::pi / 2),
                                                       .alignment = engine::Alignment::center(),
                                                       .child = engine::OverflowBox({.minWidth = size.width,
                                                                                     .maxWidth = size.width,
                                                                                     .minHeight = size.height,
                                                                                     .maxHeight = size.height,
                                                                                     .child = child})})});
}

WidgetRef veil(const engine::Rect& rect, const engine::BorderRadius& radius, engine::Color color) {
  return engine::Positioned(
      {.left = rect.left,
       .top = rect.top,
       .width = rect.width(),
       .height = rect.height(),
       .child = engine::IgnorePointer({.child = engine::DecoratedBox(
                                           {.decoration = engine::BoxDecoration{.color = color, .borderRadius = radius}})})});
}

void RenderRepaintListener::markNeedsPaint() {
  if (onRepaint_) onRepaint_();
  engine::RenderProxyBox::markNeedsPaint();
}

std::unique_ptr<engine::RenderObject> RepaintListener::createRenderObject(engine::BuildContext&) const {
  return std::make_unique<RenderRepaintListener>(props.onRepaint);
}

void RepaintListener::updateRenderObject(engine::BuildContext&, engine::RenderObject& r) const {
  static_cast<RenderRepaintListener&>(r).setOnRepaint(props.onRepaint);
}

class FoldBlurState final : public engine::State<FoldBlur> {
 public:
  void initState() override { listen(); }
  void didUpdateWidget(const FoldBlur& old) override {
    if (old.props.clock != widget().props.clock || old.props.shownAngle != widget().props.shownAngle) listen();
  }
  void dispose() override {
    clockSub_ = {};
    angleSub_ = {};
  }

  WidgetRef build(engine::BuildContext&) override {
    const auto& p = widget().props;
    const double k = p.clock ? p.clock->value() : 1;
    if (k >= 1) return engine::SizedBox({});
    const double peak = CoreMockupFold::motionBlurSigma(p.shownAngle ? p.shownAngle->value() : 180);
    const double progress = engine::Curves::easeOut->transform(k);
    const int turns = p.quarterTurns >= 0 && p.quarterTurns <= 3 ? p.quarterTurns : 0;
    static constexpr const char* kSides[] = {"left", "top", "right", "bottom"};
    static const engine::Alignment kAlign[] = {engine::Alignment::centerLeft(), engine::Alignment::topCenter(),
                                               engine::Alignment::centerRight(), engine::Alignment::bottomCenter()};
    const bool across = turns % 2 == 1;  // the hinge runs horizontally: strips are rows
    engine::WidgetList strips;
    for (int i = 0; i < 16; ++i) {
      double w = std::clamp(1.0 - i / 15.0, 0.0, 1.0);
      if (w < 1) w = std::pow(w, 1.35);
      const double sigma = peak * (1 - progress) * w;
      WidgetRef strip = sigma > 0 ? WidgetRef(engine::ClipRect(
                                        {.child = engine::BackdropFilter({.filter = engine::ImageFilter::blur(sigma, sigma),
                                                                          .child = engine::SizedBox::expand()})}))
                                  : WidgetRef(engine::SizedBox({}));
      strips.push_back(engine::Expanded({.child = strip}));
    }
    // The first strip lies at the outer edge of the half.
    if (turns >= 2) std::reverse(strips.begin(), strips.end());
    return engine::IgnorePointer(
        {.child = engine::Align(
             {.alignment = kAlign[turns],
              .child = engine::FractionallySizedBox(
                  {.key = engine::ValueKey(std::string("mockup.fold.blur.") + kSides[turns]),
                   .widthFactor = across ? 1.0 : 0.5,
                   .heightFactor = across ? 0.5 : 1.0,
                   .child = engine::Flex({.direction = across ? engine::Axis::vertical : engine::Axis::horizontal,
                                          .crossAxisAlignment = engine::CrossAxisAlignment::stretch,
                                          .children = std::move(strips)})})})});
  }

 private:
  void listen() {
    const auto& p = widget().props;
    auto rebuild = [this] { setState(); };
    clockSub_ = p.clock ? p.clock->addListener(rebuild) : platform::Subscription{};
    angleSub_ = p.shownAngle ? p.shownAngle->addListener(rebuild) : platform::Subscription{};
  }
  platform::Subscription clockSub_;
  platform::Subscription angleSub_;
};

std::unique_ptr<engine::StateBase> FoldBlur::createState() const { return std::make_unique<FoldBlurState>(); }

// --- a screen of the unmeasured foldable ---

WidgetRef part(const char* key, const engine::Rect& rect, WidgetRef child) {
  return engine::Positioned({.key = engine::ValueKey(std::string(key)),
                             .left = rect.left,
                             .top = rect.top,
                             .width = rect.width(),
                             .height = rect.height(),
                             .child = std::move(child)});
}

WidgetRef islandOf(const ResolvedMockupFoldableIsland& island) {
  engine::WidgetList parts;
  if (island.cameraRect) {
    parts.push_back(part("islandCamera", *island.cameraRect,
                         engine::DecoratedBox({.decoration = engine::BoxDecoration{
                                                   .color = island.cameraColor, .shape = engine::BoxShape::circle}})));
  }
  parts.push_back(part("islandClock", island.clockRect,
                       engine::OverflowBox({.child = engine::Text({.text = island.clockText,
                                                                   .style = island.clockStyle,
                                                                   .softWrap = false,
                                                                   .maxLines = 1,
                                                                   .textScaleFactor = 1.0})})));
  if (!island.indicatorRect.isEmpty()) {
    parts.push_back(part("islandIndicator", island.indicatorRect,
                         engine::CustomPaint({.painter = std::make_shared<IndicatorPainter>(
                                                  std::make_shared<const engine::Path>(island.indicatorPath),
                                                  island.indicatorColor,
                                                  std::make_shared<const engine::Path>(island.indicatorDotsPath),
                                                  island.indicatorDotsColor)})));
  }
  return engine::ExcludeSemantics(
      {.child = engine::IgnorePointer({.child = engine::Stack({.textDirection = engine::TextDirection::ltr,
                                                               .clipBehavior = engine::Clip::hardEdge,
                                                               .children = std::move(parts)})})});
}

WidgetRef Screen::build(engine::BuildContext& context) const {
  const auto island = resolveMockupFoldableIsland(context, props.style, props.screen, props.width);
  engine::MediaQueryData data = engine::MediaQuery::of(context);
  data.padding = island ? island->insets : engine::EdgeInsets{};
  data.viewPadding = data.padding;
  data.displayFeatures.clear();
  if (props.foldState) {
    const double x = data.size.width / 2;
    engine::DisplayFeature fold{.bounds = engine::Rect::fromLTWH(x, 0, 0, data.size.height),
                                .type = engine::DisplayFeature::Type::fold};
    switch (*props.foldState) {
      case CoreFoldState::flat: fold.state = engine::DisplayFeature::State::postureFlat; break;
      case CoreFoldState::halfOpened: fold.state = engine::DisplayFeature::State::postureHalfOpened; break;
      case CoreFoldState::unknown: fold.state = engine::DisplayFeature::State::unknown; break;
    }
    data.displayFeatures.push_back(fold);
  }
  engine::WidgetList layers;
  layers.push_back(engine::Positioned::fill(engine::SafeArea({.child = props.content})));
  if (island) layers.push_back(engine::Positioned::fill(islandOf(*island)));
  if (props.blur) layers.push_back(engine::Positioned::fill(props.blur));
  return engine::MediaQuery(
      {.data = std::move(data),
       .child = engine::Stack({.fit = engine::StackFit::expand, .clipBehavior = engine::Clip::hardEdge,
                               .children = std::move(layers)})});
}

// --- the frame ---

class MockupFoldableState final : public engine::State<MockupFoldable> {
 public:
  void initState() override {
    const double a0 = CoreMockupFold::clampAngle(widget().props.foldAngle);
    shownAngle_ = std::make_shared<engine::ValueNotifier<double>>(a0);
    from_ = to_ = a0;
    activeScreen_ = CoreMockupFold::activeScreen(a0, coverUntil());
    viewport_ = viewportAt(a0);
    foldState_ = CoreMockupFold::foldState(a0);
    snapshot_ = std::make_shared<engine::SnapshotController>(!CoreMockupFold::innerIsFlat(a0));
    controller_ = std::make_shared<engine::AnimationController>(tickers_, engine::AnimationController::Options{.value = 1});
    ticking_ = controller_->addListener([this] { sync(); });
    status_ = controller_->addStatusListener([this](engine::AnimationStatus s) {
      if (s != engine::AnimationStatus::completed) return;
      from_ = to_;
      sync();
      if (bent()) snapshot_->clear();
    });
    blurClock_ = std::make_shared<engine::AnimationController>(
        tickers_, engine::AnimationController::Options{.value = 1, .duration = 150ms});
    blurStatus_ = blurClock_->addStatusListener([this](engine::AnimationStatus s) {
      if (s == engine::AnimationStatus::completed) report(false);
    });
  }

  void didChangeDependencies() override {
    reduced_ = resolveReducedMotion(context());
    if (reduced_ && motionReported_) {
      blurTimer_ = {};
      blurClock_->setValue(1);
    }
    if (controller_->isRunning() && resolve(to_ - angle()).foldDuration == platform::Duration::zero()) moveTo(to_);
    if (bent()) snapshot_->clear();
  }

  void didUpdateWidget(const MockupFoldable& old) override {
    (void)old;
    const double a = angle();
    activeScreen_ = CoreMockupFold::activeScreen(a, coverUntil());
    viewport_ = viewportAt(a);
    const double target = CoreMockupFold::clampAngle(widget().props.foldAngle);
    if (target != to_) {
      moveTo(target);
    } else if (bent()) {
      snapshot_->clear();
    }
  }

  void dispose() override {
    blurTimer_ = {};
    ticking_ = {};
    status_ = {};
    blurStatus_ = {};
    shownAngle_->dispose();
    blurClock_->dispose();
    controller_->dispose();
    snapshot_->dispose();
  }

  WidgetRef build(engine::BuildContext& context) override;

 private:
  const MockupProfile* profile() const {
    const auto& p = widget().props.profile;
    return p ? p->profile.get() : nullptr;
  }
  double coverUntil() const { return profile() ? profile()->coverUntil : CoreMockupFold::kDefaultCoverUntil; }
  std::optional<MockupViewport> viewportAt(double angle) const {
    const auto& p = widget().props.profile;
    if (!p) return std::nullopt;
    return p->resolve(angle);
  }
  double angle() const {
    const double t = curve_ ? curve_->transform(controller_->value()) : controller_->value();
    return CoreMockupFold::clampAngle(from_ + (to_ - from_) * t);
  }
  bool bent() const { return !CoreMockupFold::innerIsFlat(angle()); }

  ResolvedMockupFoldable resolve(double travel) {
    const auto& p = widget().props;
    return resolveMockupFoldable(context(), p.width,
                                 {.angleTravel = travel, .mockupFoldableStyle = p.mockupFoldableStyle, .profile = p.profile});
  }

  void moveTo(double target) {
    const double current = angle();
    const ResolvedMockupFoldable r = resolve(target - current);
    if (r.foldDuration > platform::Duration::zero()) {
      from_ = current;
      to_ = target;
      curve_ = r.foldCurve;
      controller_->setDuration(r.foldDuration);
      controller_->forward(0.0);
    } else {
      controller_->stop();
      from_ = to_ = target;
      sync();
    }
  }

  /// Two viewports that draw from the same measured captures, for this display and the other.
  static bool sameCaptures(const std::optional<MockupViewport>& a, const std::optional<MockupViewport>& b) {
    if (!a || !b) return a.has_value() == b.has_value();
    auto same = [](const std::optional<MockupCapture>& x, const std::optional<MockupCapture>& y) {
      return x.has_value() == y.has_value() && (!x || *x == *y);
    };
    auto other = [](const MockupViewport& v) { return v.measuredFold ? v.measuredFold->capture : std::nullopt; };
    return a->condition == b->condition && same(a->capture, b->capture) && same(other(*a), other(*b));
  }

  void sync() {
    const double a = angle();
    track(a);
    const auto screen = CoreMockupFold::activeScreen(a, coverUntil());
    auto viewport = viewportAt(a);
    const auto state = CoreMockupFold::foldState(a);
    snapshot_->setAllowSnapshotting(!CoreMockupFold::innerIsFlat(a));
    if (screen == activeScreen_ && state == foldState_ && sameCaptures(viewport, viewport_)) return;
    const bool screenChanged = screen != activeScreen_;
    setState([&] {
      activeScreen_ = screen;
      viewport_ = std::move(viewport);
      foldState_ = state;
    });
    if (screenChanged || profile()) snapshot_->clear();
  }

  void track(double a) {
    if (a == shownAngle_->value()) return;
    shownAngle_->setValue(a);
    if (reduced_) return;
    report(true);
    if (blurClock_->value() != 0 || blurClock_->isRunning()) blurClock_->setValue(0);
    blurTimer_ = context().binding().scheduler().clock().callAfter(
        100ms, platform::bindWeak(weak_.weak(), [](MockupFoldableState& self) { self.blurClock_->forward(); }));
  }

  void report(bool moving) {
    if (moving == motionReported_) return;
    // The stage reads the flag for the capture's resolution.
    setState([&] { motionReported_ = moving; });
    context().binding().scheduler().addPostFrameCallback([weak = weak_.weak(), moving] {
      MockupFoldableState* self = weak.get();
      if (!self || !self->mounted() || self->motionReported_ != moving) return;
      self->context().dispatchNotification(MockupFoldMotionNotification(moving));
    });
  }

  /// The blur lies in the captured inner display beside the content, so its repaints (each
  /// frame of a movement and of its fading) ask for a new capture as the content's do.
  WidgetRef blurView(int quarterTurns) {
    return RepaintListener({.onRepaint = [weak = weak_.weak()] { requestCapture(weak); },
                            .child = FoldBlur({.clock = blurClock_, .shownAngle = shownAngle_, .quarterTurns = quarterTurns})});
  }

  /// A new capture of the inner display while it shows the content and is captured.
  static void requestCapture(const platform::WeakPtr<MockupFoldableState>& weak) {
    MockupFoldableState* self = weak.get();
    if (self && self->mounted() && self->activeScreen_ != CoreMockupFoldScreen::cover &&
        self->snapshot_->allowSnapshotting()) {
      self->snapshot_->clear();
    }
  }

  WidgetRef stage(const std::shared_ptr<const ResolvedMockupFoldable>& f, const WidgetRef& inner,
                  const WidgetRef& cover);
  /// The inner screen drawn projected on its halves; it takes input only while flat.
  WidgetRef innerFace(const std::shared_ptr<const ResolvedMockupFoldable>& fp, const CoreMockupFoldPose& pose,
                      std::vector<MockupSlabShell> shells, const std::optional<MockupOptics>& optics, bool clamshell,
                      const WidgetRef& inner);
  WidgetRef innerView(const ResolvedMockupFoldable& f, bool coverActive, const WidgetRef& content,
                      const WidgetRef& blur);
  WidgetRef coverView(const ResolvedMockupFoldable& f, bool coverActive, const WidgetRef& content,
                      const WidgetRef& blur);

  engine::StateTickerProvider tickers_{*this};
  std::shared_ptr<engine::AnimationController> controller_;
  std::shared_ptr<engine::AnimationController> blurClock_;
  std::shared_ptr<engine::ValueNotifier<double>> shownAngle_;
  double from_ = 180;
  double to_ = 180;
  engine::CurveRef curve_{};
  CoreMockupFoldScreen activeScreen_ = CoreMockupFoldScreen::inner;
  CoreFoldState foldState_ = CoreFoldState::flat;
  std::optional<MockupViewport> viewport_{};
  engine::GlobalKey contentKey_{"MockupFoldable content"};
  std::shared_ptr<engine::SnapshotController> snapshot_;
  platform::Subscription blurTimer_;
  platform::Subscription ticking_;
  platform::Subscription status_;
  platform::Subscription blurStatus_;
  bool motionReported_ = false;
  bool reduced_ = false;
  platform::WeakPtrFactory<MockupFoldableState> weak_{this};
};

WidgetRef MockupFoldableState::innerView(const ResolvedMockupFoldable& f, bool coverActive, const WidgetRef& content,
                                         const WidgetRef& blur) {
  const auto& p = widget().props;
  const WidgetRef shownContent = coverActive ? WidgetRef(engine::SizedBox({})) : content;
  if (!p.profile) {
    return MockupDevice({.child = Screen({.screen = CoreMockupFoldScreen::inner,
                                          .width = p.width,
                                          .style = p.mockupFoldableStyle,
                                          .foldState = foldState_,
                                          .blur = coverActive ? WidgetRef() : blur,
                                          .content = shownContent}),
                         .device = CoreMockupDevice::tablet,
                         .orientation = CoreMockupOrientation::landscape,
                         .width = f.innerDesignWidth,
                         .showCamera = false,
                         .showStatusBar = false,
                         .showGestureBar = false,
                         .mockupDeviceStyle = f.innerStyle});
  }
  const bool shown = !coverActive;
  MockupViewport viewport = shown && viewport_ ? *viewport_ : p.profile->resolve(180.0);
  const int turns = viewport.foldPoseQuarterTurns();
  return MockupProfileFace({.viewport = std::move(viewport),
                            .width = f.innerWidth,
                            .height = f.innerHeight,
                            .shown = shown,
                            .screenFill = shown ? std::nullopt : std::optional(f.dimColor),
                            .resolved = resolveMockupDevice(context(), CoreMockupDevice::tablet,
                                                            CoreMockupOrientation::landscape, f.innerDesignWidth,
                                                            {.mockupDeviceStyle = f.innerStyle}),
                            .showCamera = true,
                            .foldBlur = shown ? blurView(turns) : WidgetRef(),
                            .foldState = foldState_,
                            .child = shownContent});
}

WidgetRef MockupFoldableState::coverView(const ResolvedMockupFoldable& f, bool coverActive, const WidgetRef& content,
                                         const WidgetRef& blur) {
  const auto& p = widget().props;
  const WidgetRef shownContent = coverActive ? content : WidgetRef(engine::SizedBox({}));
  if (!p.profile) {
    return MockupDevice({.child = Screen({.screen = CoreMockupFoldScreen::cover,
                                          .width = p.width,
                                          .style = p.mockupFoldableStyle,
                                          .blur = coverActive ? blur : WidgetRef(),
                                          .content = shownContent}),
                         .device = CoreMockupDevice::phone,
                         .orientation = CoreMockupOrientation::portrait,
                         .width = f.coverDesignWidth,
                         .showCamera = false,
                         .showStatusBar = false,
                         .showGestureBar = false,
                         .mockupDeviceStyle = f.coverStyle});
  }
  const bool shown = coverActive;
  MockupViewport viewport = shown && viewport_ ? *viewport_ : p.profile->resolve(0.0);
  const int turns = viewport.foldPoseQuarterTurns();
  return MockupProfileFace({.viewport = std::move(viewport),
                            .width = f.coverWidth,
                            .height = f.quarterTurns % 2 == 1 ? f.innerHeight / 2 : f.innerHeight,
                            .shown = shown,
                            .screenFill = shown ? std::nullopt : std::optional(f.dimColor),
                            .resolved = resolveMockupDevice(context(), CoreMockupDevice::phone,
                                                            CoreMockupOrientation::portrait, f.coverDesignWidth,
                                                            {.mockupDeviceStyle = f.coverStyle}),
                            .showCamera = !p.profile->profile->clamshell,
                            .foldBlur = shown ? blurView(turns) : WidgetRef(),
                            .child = shownContent});
}

WidgetRef MockupFoldableState::build(engine::BuildContext& context) {
  const auto& p = widget().props;
  auto f = std::make_shared<const ResolvedMockupFoldable>(resolveMockupFoldable(
      context, p.width, {.mockupFoldableStyle = p.mockupFoldableStyle, .profile = p.profile}));
  // The device frames hold the content in a repaint boundary of their own, so its repaints
  // are heard here, under that boundary, as well as around the whole face.
  auto onContentRepaint = [weak = weak_.weak()] { requestCapture(weak); };
  const WidgetRef content = engine::KeyedSubtree(
      {.key = contentKey_, .child = RepaintListener({.onRepaint = onContentRepaint, .child = p.child})});
  const bool coverActive = activeScreen_ == CoreMockupFoldScreen::cover;
  const WidgetRef blur = blurView(0);
  const WidgetRef inner = innerView(*f, coverActive, content, blur);
  const WidgetRef cover = coverView(*f, coverActive, content, blur);

  const bool odd = f->quarterTurns % 2 == 1;
  const Size poseSize = odd ? Size{f->innerHeight, f->innerWidth} : Size{f->innerWidth, f->innerHeight};
  WidgetRef animated = engine::AnimatedBuilder(
      {.animation = controller_,
       .builder = [this, f, inner, cover](engine::BuildContext&, const WidgetRef&) { return stage(f, inner, cover); }});
  WidgetRef box = engine::SizedBox(
      {.width = f->innerWidth, .height = f->innerHeight, .child = quarterTurned(f->quarterTurns, poseSize, animated)});
  if (p.profile) box = engine::FittedBox({.fit = engine::BoxFit::scaleDown, .child = box});
  // The projected halves are costly to draw: a resting fold is not drawn again when
  // something around it repaints.
  return engine::Align({.alignment = engine::Alignment::topCenter(), .child = engine::RepaintBoundary({.child = box})});
}

/// The cover screen on its projected half, dimmed and shaded as the fold turns it away.
WidgetRef coverLayer(const ResolvedMockupFoldable& f, const CoreMockupFoldPose& pose, const WidgetRef& cover) {
  const bool odd = f.quarterTurns % 2 == 1;
  const Size coverSize{f.coverWidth, f.coverHeight()};
  const Size coverPose = odd ? Size{f.coverHeight(), f.coverWidth} : coverSize;
  engine::WidgetList layers;
  layers.push_back(quarterTurned(-f.quarterTurns, coverSize, cover));
  if (pose.coverDim > 0) layers.push_back(veil(f.coverScreenRect, f.coverScreenRadius, faded(f.dimColor, pose.coverDim)));
  const double shade = pose.cover.shade * f.shadeStrength;
  if (shade > 0) {
    layers.push_back(veil(f.profileCoverRect.value_or(engine::Rect::fromLTWH(0, 0, coverPose.width, coverPose.height)),
                          f.coverRadius, faded(f.shadeColor, shade)));
  }
  return engine::Positioned(
      {.key = engine::ValueKey(std::string("cover")),
       .left = 0,
       .top = 0,
       .width = coverPose.width,
       .height = coverPose.height,
       // Its own layer, so that nothing painted after the projected cover shares its picture.
       .child = engine::RepaintBoundary({.child = engine::Transform(
           {.transform = matrixOf(pose.cover.matrix),
            .child = engine::Stack({.clipBehavior = engine::Clip::none, .children = std::move(layers)})})})});
}

WidgetRef MockupFoldableState::stage(const std::shared_ptr<const ResolvedMockupFoldable>& fp, const WidgetRef& inner,
                                     const WidgetRef& cover) {
  const ResolvedMockupFoldable& f = *fp;
  const MockupProfile* prof = profile();
  const bool clamshell = prof && prof->clamshell;
  const bool odd = f.quarterTurns % 2 == 1;
  const double a = angle();
  const CoreMockupFoldPose pose = CoreMockupFoldPose::compute({.bookFold = prof && !clamshell,
                                                               .clamshell = clamshell,
                                                               .displayCamera = prof ? prof->displayCamera : std::nullopt,
                                                               .plain = prof == nullptr,
                                                               .angle = a,
                                                               .coverUntil = coverUntil(),
                                                               .height = odd ? f.innerWidth : f.innerHeight,
                                                               .depth = f.slabThickness,
                                                               .width = odd ? f.innerHeight : f.innerWidth});
  std::optional<MockupViewport> open;
  std::optional<MockupOptics> optics;
  if (widget().props.profile) {
    open = widget().props.profile->resolve(180.0);
    optics = MockupOpticsProjection::optics(pose, widget().props.profile->resolve(0.0), *open,
                                            odd ? f.innerHeight / 2 : f.coverWidth);
  }
  auto cornersOf = [](const engine::BorderRadius& r) {
    return MockupCorners{r.bottomLeft.x, r.bottomRight.x, r.topLeft.x, r.topRight.x};
  };
  const std::optional<MockupRect> coverBody = clamshell ? std::optional(f.poseCoverBody()) : std::nullopt;
  std::vector<MockupSlabShell> shells =
      MockupFoldBodyGeometry::slabShells(pose, open ? &*open : nullptr, coverBody, cornersOf(f.coverRadius),
                                         cornersOf(f.innerRadius), prof != nullptr);

  engine::WidgetList children;
  if (prof && std::none_of(shells.begin(), shells.end(), [](const auto& s) { return !s.buttons.empty(); })) {
    children.push_back(engine::Positioned::fill(engine::IgnorePointer(
        {.child = engine::CustomPaint({.painter = std::make_shared<SideButtonPainter>(
                                           MockupFoldBodyGeometry::sideButtonOutlines(pose, clamshell, coverBody,
                                                                                      open ? &*open : nullptr),
                                           engine::Color::lerp(f.shellColor, kButtonShadow, 0.325))})})));
  }

  children.push_back(innerFace(fp, pose, std::move(shells), optics, clamshell, inner));
  if (pose.cover.visible) children.push_back(coverLayer(f, pose, cover));
  if (optics && optics->coverReflection) {
    children.push_back(engine::Positioned::fill(engine::IgnorePointer(
        {.child = engine::CustomPaint({.painter = std::make_shared<GlassReflectionPainter>(optics->coverReflection)})})));
  }
  if (optics && pose.cover.visible && !optics->coverGlass.empty()) {
    children.push_back(engine::Positioned::fill(engine::IgnorePointer(
        {.child = engine::CustomPaint({.painter = std::make_shared<OpticsPainter>(optics->coverGlass)})})));
  }
  return engine::Stack({.textDirection = engine::TextDirection::ltr,
                        .clipBehavior = engine::Clip::none,
                        .children = std::move(children)});
}

WidgetRef MockupFoldableState::innerFace(const std::shared_ptr<const ResolvedMockupFoldable>& fp,
                                         const CoreMockupFoldPose& pose, std::vector<MockupSlabShell> shells,
                                         const std::optional<MockupOptics>& optics, bool clamshell,
                                         const WidgetRef& inner) {
  const ResolvedMockupFoldable& f = *fp;
  const bool odd = f.quarterTurns % 2 == 1;
  const engine::EdgeInsets& insets = f.stageInsets;
  const Size innerSize{f.innerWidth, f.innerHeight};
  const Size poseSize = odd ? Size{f.innerHeight, f.innerWidth} : innerSize;
  const bool flat = pose.innerIsFlat;
  auto onRepaint = [weak = weak_.weak()] {
    MockupFoldableState* self = weak.get();
    if (self && self->mounted() && self->snapshot_->allowSnapshotting()) self->snapshot_->clear();
  };
  WidgetRef face = engine::SnapshotWidget(
      {.controller = snapshot_,
       .painter = std::make_shared<InnerFacePainter>(pose, fp, std::move(shells), optics, clamshell, coverUntil(), motionReported_),
       .mode = engine::SnapshotMode::forced,
       .autoresize = true,
       // While the fold moves, the halves are captured at half resolution: a quarter of
       // the pixels to paint and blur, and detail that motion and blur hide anyway. At
       // rest the capture is sharp again.
       .scale = motionReported_ ? kMovingCaptureScale : 1.0,
       .child = RepaintListener({.onRepaint = onRepaint,
                                 .child = engine::Padding({.padding = insets,
                                                           .child = quarterTurned(-f.quarterTurns, innerSize, inner)})})});
  return engine::Positioned(
      {.key = engine::ValueKey(std::string("inner")),
       .left = -insets.left,
       .top = -insets.top,
       .width = poseSize.width + insets.horizontal(),
       .height = poseSize.height + insets.vertical(),
       .child = engine::IgnorePointer(
           {.ignoring = !flat,
            .child = engine::ExcludeFocus(
                {.excluding = !flat, .child = engine::ExcludeSemantics({.excluding = !flat, .child = face})})})});

}

}  // namespace mockup_foldable_detail

std::unique_ptr<engine::StateBase> MockupFoldable::createState() const {
  return std::make_unique<mockup_foldable_detail::MockupFoldableState>();
}

}  // namespace tarvik::kit
