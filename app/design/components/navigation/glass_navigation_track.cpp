#include "app/design/components/navigation/glass_navigation_track.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/scheduler/scheduler.hpp"
#include "engine/scheduler/ticker.hpp"
#include "engine/services/pointer_event.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace tarvik::kit {

double GlassTrackMetrics::positionAt(double d, bool rightToLeft) const {
  if (rightToLeft) d = extent - d;
  return (d - itemSize() / 2) / pitch();
}

double GlassTrackMetrics::centreOf(double position, bool rightToLeft) const {
  const double centre = itemSize() / 2 + position * pitch();
  return rightToLeft ? extent - centre : centre;
}

double GlassTrackMetrics::rubberBand(double raw) const {
  const double c = std::clamp(raw, 0.0, static_cast<double>(count - 1));
  const double over = raw - c;
  return c + 0.22 * over / (std::abs(over) + 0.55);
}

void GlassBarSwell::update(double scale, double origin) {
  if (disposed() || (scale == scale_ && origin == origin_)) return;
  scale_ = scale;
  origin_ = origin;
  notifyListeners();
}

GlassNavigationMotion::GlassNavigationMotion(engine::TickerProvider& tickers, double initialPosition)
    : core_(initialPosition) {
  ticker_ = tickers.createTicker([this](platform::Duration elapsed) { handleTick(elapsed); });
}

GlassNavigationMotion::~GlassNavigationMotion() = default;

bool GlassNavigationMotion::ticking() const { return ticker_ && ticker_->isActive(); }

void GlassNavigationMotion::moveTo(bool pressed, double target) {
  core_.moveTo(target, pressed);
  wake();
  // A reduced-motion model snaps: tell the painters at once, as no tick follows.
  if (core_.reducedMotion() && !disposed()) notifyListeners();
}

void GlassNavigationMotion::wake() {
  if (core_.reducedMotion() || !ticker_ || ticker_->isActive()) return;
  lastTick_.reset();
  ticker_->start();
}

void GlassNavigationMotion::handleTick(platform::Duration elapsed) {
  const double dt = lastTick_ ? std::chrono::duration<double>(elapsed - *lastTick_).count() : 0.0;
  lastTick_ = elapsed;
  core_.advance(dt);
  if (core_.isSettled()) {
    ticker_->stop();
    lastTick_.reset();
  }
  notifyListeners();
}

void GlassNavigationMotion::configure(bool reduced, double itemExtent) {
  core_.configure(reduced, itemExtent);
  if (reduced) {
    if (ticker_ && ticker_->isActive()) ticker_->stop();
    lastTick_.reset();
  } else if (!core_.isSettled()) {
    wake();
  }
}

void GlassNavigationMotion::dispose() {
  ticker_.reset();
  ChangeNotifier::dispose();
}

bool NavigationSelectionScope::updateShouldNotify(const engine::InheritedWidget& old) const {
  const auto& o = static_cast<const NavigationSelectionScope&>(old).props;
  return o.position != props.position || o.lens != props.lens;
}

const NavigationSelectionScope* NavigationSelectionScope::maybeOf(engine::BuildContext& context) {
  return context.dependOnInheritedWidgetOfExactType<NavigationSelectionScope>();
}

engine::WidgetRef GlassBarSwellTransform::build(engine::BuildContext&) const {
  const std::shared_ptr<GlassBarSwell> swell = props.swell;
  return engine::ListenableBuilder(
      {.listenable = swell.get(),
       .builder = [swell](engine::BuildContext&, const engine::WidgetRef& child) -> engine::WidgetRef {
         return engine::Transform({.transform = engine::Matrix4::diagonal3Values(swell->scale(), swell->scale(), 1),
                                   .alignment = engine::Alignment(2 * swell->origin() - 1, 0),
                                   .transformHitTests = true,
                                   .child = child});
       },
       .child = props.child});
}

namespace glass_navigation_track_detail {

using engine::Color;
using engine::WidgetRef;

/// The fill behind the items (`lens` false) or the lens in front of them, placed over the
/// slot of the motion's position and stretched by its activation and energy.
WidgetRef indicator(const GlassNavigationMotion& motion, int count, const ResolvedNavigationBar& r, bool lens,
                    bool rightToLeft, Color onSurface, bool highContrast) {
  const double a = motion.activation();
  const double e = motion.energy();
  const double d = motion.direction();
  const double position = motion.position();
  return engine::LayoutBuilder({.builder = [=](engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
    const GlassTrackMetrics m{.extent = c.maxWidth, .count = count, .gap = r.itemGap};
    const double cross = c.maxHeight;
    const double slot = m.itemSize();
    if (lens && a <= 0) return engine::SizedBox({.width = 0, .height = 0});
    const double crossSize = cross * (1 + 0.18 * a + 0.18 * e * a);
    const double mainSize = slot * (1 + 0.06 * a - 0.1 * e * a);
    engine::BoxDecoration decoration{.borderRadius = r.itemRadius};
    if (!lens) {
      decoration.color = r.indicatorColor.scaleAlpha(1 - a);
    } else {
      decoration.border = engine::Border::all(onSurface.withOpacity((highContrast ? 0.7 : 0.22) * a), 1);
      if (!highContrast) {
        const double s = (rightToLeft ? -1 : 1) * d * 0.3;
        decoration.gradient = engine::LinearGradient{
            .begin = engine::Alignment(s - 0.7, -1),
            .end = engine::Alignment(s + 0.7, 1),
            .colors = {Color::white().withOpacity(0.14 * a), Color::white().withOpacity(0.015 * a)}};
      }
    }
    const double slotLeft = rightToLeft ? m.extent - slot : 0.0;
    const double offset = position * m.pitch() * (rightToLeft ? -1 : 1);
    return engine::Stack(
        {.clipBehavior = engine::Clip::none,
         .children = {engine::Positioned(
             {.key = engine::ValueKey(lens ? "kuvo-navigation-lens" : "kuvo-navigation-selection"),
              .left = slotLeft + offset + (slot - mainSize) / 2,
              .top = (cross - crossSize) / 2,
              .width = mainSize,
              .height = crossSize,
              .child = engine::DecoratedBox({.decoration = decoration})})}});
  }});
}

class GlassNavigationTrackState final : public engine::State<GlassNavigationTrack> {
 public:
  void initState() override {
    const auto& p = widget().props;
    motion_ = std::make_unique<GlassNavigationMotion>(tickers_, p.selectedIndex.value_or(0));
    motionSubscription_ = motion_->addListener([this] {
      publishSwell();
      setState();
    });
  }

  void didUpdateWidget(const GlassNavigationTrack& old) override {
    const auto& p = widget().props;
    if (p.selectedIndex == old.props.selectedIndex && p.enabledItems == old.props.enabledItems) return;
    clearGesture();
    motion_->release(p.selectedIndex.value_or(0));
  }

  void dispose() override {
    motionSubscription_.cancel();
    if (const auto& swell = widget().props.swell; swell && swell->scale() != 1) {
      // The capsule returns to rest after this frame even though the track is gone; a bar
      // disposed meanwhile ignores it.
      context().binding().scheduler().addPostFrameCallback([swell] { swell->update(1, 0.5); });
    }
    motion_->dispose();
  }

  WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    const int n = static_cast<int>(p.enabledItems.size());
    const auto* media = engine::MediaQuery::maybeOf(context);
    const bool highContrast = media && media->highContrast;
    rightToLeft_ = engine::Directionality::maybeOf(context) == engine::TextDirection::rtl;
    const Color lensEdge = CoreColorToToolkit::toValue(
        Theme::of(context).colorScheme().resolve(CoreColor(CoreColorToken::onSurface)));
    const bool reduced = p.resolved.stateDuration == platform::Duration::zero();

    WidgetRef track = engine::LayoutBuilder({.builder = [this, n, reduced, highContrast, lensEdge](
                                                             engine::BuildContext&, const engine::BoxConstraints& c) -> WidgetRef {
      const auto& props = widget().props;
      extent_ = c.maxWidth;
      const GlassTrackMetrics m{.extent = extent_, .count = std::max(n, 1), .gap = props.resolved.itemGap};
      motion_->configure(reduced, m.pitch());
      const bool pressed = dragPosition_.has_value();
      const bool selectedShown = props.selectedIndex && *props.selectedIndex >= 0 && *props.selectedIndex < n &&
                                 props.enabledItems[static_cast<std::size_t>(*props.selectedIndex)];
      std::optional<double> selection;
      if (motion_->activation() > 0 || pressed) selection = motion_->position();
      engine::WidgetList layers;
      if (pressed || selectedShown) {
        layers.push_back(engine::Positioned::fill(engine::IgnorePointer(
            {.child = indicator(*motion_, std::max(n, 1), props.resolved, false, rightToLeft_, lensEdge, highContrast)})));
      }
      layers.push_back(props.child);
      if (pressed || selectedShown) {
        layers.push_back(engine::Positioned::fill(engine::IgnorePointer(
            {.child = indicator(*motion_, std::max(n, 1), props.resolved, true, rightToLeft_, lensEdge, highContrast)})));
      }
      // The optical lens needs the refraction program, which this renderer does not run:
      // the lens stays bordered and gradient-lit, and the items magnify under it instead.
      return NavigationSelectionScope({.position = selection,
                                       .lens = false,
                                       .child = engine::Stack({.alignment = engine::Alignment::topLeft(),
                                                               .clipBehavior = engine::Clip::none,
                                                               .children = std::move(layers)})});
    }});
    if (p.swell && p.swell->scale() != motion_->barScale()) schedulePublish();

    const bool anyEnabled = std::find(p.enabledItems.begin(), p.enabledItems.end(), true) != p.enabledItems.end();
    if (!anyEnabled) return track;
    track = engine::GestureDetector({.onHorizontalDragStart = [this](const engine::DragStartDetails& d) {
                                       if (!pointer_) return;
                                       dragging_ = true;
                                       move(d.position.local);
                                     },
                                     .onHorizontalDragUpdate =
                                         [this](const engine::DragUpdateDetails& d) { move(d.position.local); },
                                     .onHorizontalDragEnd = [this](const engine::DragEndDetails&) { dragEnd(); },
                                     .onHorizontalDragCancel = [this] { cancel(); },
                                     .behavior = engine::HitTestBehavior::translucent,
                                     .excludeFromSemantics = true,
                                     .child = track});
    return engine::Listener({.onPointerDown = [this](const engine::PointerEvent& e) { pointerDown(e); },
                             .onPointerUp =
                                 [this](const engine::PointerEvent& e) {
                                   if (pointer_ == e.pointer && !dragging_) cancel();
                                 },
                             .onPointerCancel =
                                 [this](const engine::PointerEvent& e) {
                                   if (pointer_ == e.pointer) cancel();
                                 },
                             .child = track});
  }

  GlassNavigationMotion& motion() { return *motion_; }

 private:
  GlassTrackMetrics metrics() const {
    const auto& p = widget().props;
    return {.extent = extent_, .count = std::max(1, static_cast<int>(p.enabledItems.size())), .gap = p.resolved.itemGap};
  }
  int count() const { return static_cast<int>(widget().props.enabledItems.size()); }
  bool enabledAt(int i) const { return i >= 0 && i < count() && widget().props.enabledItems[static_cast<std::size_t>(i)]; }
  int nearest(double position) const {
    return std::clamp(static_cast<int>(std::lround(position)), 0, std::max(0, count() - 1));
  }

  void pointerDown(const engine::PointerEvent& e) {
    if (pointer_ || !engine::isPrimaryOnly(e.buttons) || extent_ <= 0) return;
    const double position = metrics().positionAt(e.localPosition.dx, rightToLeft_);
    const int i = nearest(position);
    if (!enabledAt(i)) return;
    pointer_ = e.pointer;
    dragPosition_ = i;
    grabOffset_ = position - i;
    motion_->moveTo(true, i);
    setState();
  }

  void move(engine::Offset local) {
    if (!pointer_) return;
    const double raw = metrics().positionAt(local.dx, rightToLeft_) - grabOffset_;
    const double target = metrics().rubberBand(raw);
    dragPosition_ = target;
    motion_->moveTo(true, target);
  }

  void dragEnd() {
    const auto& p = widget().props;
    std::optional<int> i;
    if (dragPosition_) i = nearest(*dragPosition_);
    motion_->release(p.selectedIndex.value_or(0));
    clearGesture();
    setState();
    if (i && enabledAt(*i) && i != p.selectedIndex && p.onSelect) p.onSelect(*i);
  }

  void cancel() {
    if (!pointer_ && !dragPosition_) return;
    motion_->release(widget().props.selectedIndex.value_or(0));
    clearGesture();
    setState();
  }

  void clearGesture() {
    pointer_.reset();
    dragging_ = false;
    dragPosition_.reset();
  }

  void schedulePublish() {
    context().binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
      if (auto* self = weak.get(); self && self->mounted()) self->publishSwell();
    });
  }

  /// Scales the capsule about a point that moves against the lens, so it grows toward it.
  void publishSwell() {
    const auto& p = widget().props;
    if (!p.swell || extent_ <= 0) return;
    const GlassTrackMetrics m = metrics();
    const double centre = m.centreOf(motion_->position(), rightToLeft_) + p.capsulePadding.left;
    const double capsule = extent_ + p.capsulePadding.left + p.capsulePadding.right;
    const double origin = capsule > 0 ? CoreGlassNavigationMotion::barSwellOrigin(centre / capsule) : 0.5;
    p.swell->update(motion_->barScale(), origin);
  }

  engine::StateTickerProvider tickers_{*this};
  std::unique_ptr<GlassNavigationMotion> motion_;
  platform::Subscription motionSubscription_;
  std::optional<int> pointer_;
  bool dragging_ = false;
  std::optional<double> dragPosition_;
  double grabOffset_ = 0;
  double extent_ = 0;
  bool rightToLeft_ = false;
  platform::WeakPtrFactory<GlassNavigationTrackState> weak_{this};
};

}  // namespace glass_navigation_track_detail

std::unique_ptr<engine::StateBase> GlassNavigationTrack::createState() const {
  return std::make_unique<glass_navigation_track_detail::GlassNavigationTrackState>();
}

}  // namespace tarvik::kit
