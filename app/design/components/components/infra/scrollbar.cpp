#include "app/design/components/components/infra/scrollbar.hpp"

#include "app/design/components/layout/stacks.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/layout/core_navigation_geometry.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/animation/animation_controller.hpp"
#include "engine/animation/curves.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/scrolling/raw_scrollbar.hpp"
#include "engine/scrolling/scroll_configuration.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace tarvik::kit {

namespace scrollbar_detail {

using namespace std::chrono_literals;

constexpr CoreCubicBezier kHoverCurve{0.42, 0, 0.58, 1};

/// Where the tracked scrollable stands, as the accessibility slider reads it.
struct PositionReport {
  int percent = 0;
  /// False when the content fits (nothing to scroll).
  bool hasExtent = false;
  bool operator==(const PositionReport&) const = default;
};

PositionReport reportFor(const engine::ScrollMetrics& m) {
  const double extent = m.maxScrollExtent - m.minScrollExtent;
  if (!std::isfinite(extent) || !(extent > 0)) return {0, false};
  return {scrollbarPercentOfAxis(m.pixels - m.minScrollExtent, extent), true};
}

std::string percentText(int percent) { return std::to_string(percent) + "%"; }

/// The ambient scroll behaviour with its scroll bars left out, so that the content of a
/// kit scroll bar gets no second one. Everything else is the ambient behaviour's.
class WithoutScrollbars final : public engine::ScrollBehavior {
 public:
  explicit WithoutScrollbars(std::shared_ptr<const engine::ScrollBehavior> parent) : parent_(std::move(parent)) {}
  engine::WidgetRef buildOverscrollIndicator(engine::BuildContext& context, engine::WidgetRef child,
                                             const engine::ScrollableDetails& details) const override {
    return parent().buildOverscrollIndicator(context, std::move(child), details);
  }
  engine::WidgetRef buildScrollbar(engine::BuildContext&, engine::WidgetRef child,
                                   const engine::ScrollableDetails&) const override {
    return child;
  }
  std::shared_ptr<const engine::ScrollPhysics> getScrollPhysics(engine::BuildContext& context) const override {
    return parent().getScrollPhysics(context);
  }
  bool shouldNotify(const engine::ScrollBehavior& old) const override {
    const auto& before = static_cast<const WithoutScrollbars&>(old).parent_;
    if (before == parent_) return false;
    if (!before || !parent_) return true;
    return typeid(*before) != typeid(*parent_) || parent_->shouldNotify(*before);
  }

 private:
  const engine::ScrollBehavior& parent() const {
    static const engine::ScrollBehavior fallback;
    return parent_ ? *parent_ : fallback;
  }
  std::shared_ptr<const engine::ScrollBehavior> parent_;
};

/// The toolkit's scroll bar with the kit's hover look: thumb colour, thickness and edge
/// distance ease between their resting and active values while the pointer is over the
/// bar or the thumb is held.
class KitRawScrollbar final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::ScrollController* controller = nullptr;
    bool thumbVisibility = false;
    ResolvedScrollbar look{};
    std::function<bool(const engine::ScrollNotification&, int depth)> notificationPredicate{};
    bool interactive = true;
    engine::WidgetRef child{};
  };
  explicit KitRawScrollbar(Props p) : props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class KitRawScrollbarState final : public engine::State<KitRawScrollbar> {
 public:
  void initState() override {
    hover_ = std::make_shared<engine::AnimationController>(
        tickers_, engine::AnimationController::Options{.duration = widget().props.look.hoverDuration});
    curve_ = CoreCubicBezierToToolkit::toValue(kHoverCurve);
    ticking_ = hover_->addListener([this] {
      if (mounted()) setState();
    });
  }
  void didUpdateWidget(const KitRawScrollbar& old) override {
    if (old.props.look.hoverDuration != widget().props.look.hoverDuration)
      hover_->setDuration(widget().props.look.hoverDuration);
  }
  void dispose() override {
    ticking_.cancel();
    hover_->dispose();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    const ResolvedScrollbar& look = p.look;
    const double t = curve_->transform(hover_->value());
    const auto* media = engine::MediaQuery::maybeOf(context);
    return engine::RawScrollbar(
        {.controller = p.controller,
         .thumbVisibility = p.thumbVisibility,
         .thickness = engine::lerpDouble(look.thickness, look.activeThickness, t),
         .radius = look.radius,
         .thumbColor = engine::Color::lerp(look.thumbColor, look.hoverThumbColor, t),
         .trackColor = look.trackColor,
         .minThumbLength = look.minThumbLength,
         .mainAxisMargin = look.margin,
         .crossAxisMargin = engine::lerpDouble(look.margin, look.activeInset, t),
         .padding = media ? media->padding : engine::EdgeInsets{},
         .fadeDuration = 300ms,
         .timeToFade = 600ms,
         .notificationPredicate = p.notificationPredicate,
         .interactive = p.interactive,
         .onHoverChanged = [this](bool over) {
           pointerOver_ = over;
           syncThumbLook();
         },
         .onThumbPressChanged = [this](bool pressed) {
           thumbPressed_ = pressed;
           syncThumbLook();
         },
         .child = p.child});
  }

 private:
  void syncThumbLook() {
    if (!mounted()) return;
    if (pointerOver_ || thumbPressed_) {
      hover_->forward();
    } else {
      hover_->reverse();
    }
  }

  engine::StateTickerProvider tickers_{*this};
  std::shared_ptr<engine::AnimationController> hover_;
  engine::CurveRef curve_;
  platform::Subscription ticking_;
  bool pointerOver_ = false;
  bool thumbPressed_ = false;
};

std::unique_ptr<engine::StateBase> KitRawScrollbar::createState() const {
  return std::make_unique<KitRawScrollbarState>();
}

class ScrollbarState final : public engine::State<Scrollbar> {
 public:
  void dispose() override {
    weak_.invalidate();
    report_.dispose();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    const ResolvedScrollbar look = resolveScrollbar(context, p.style, p.visibility);

    // The ambient behaviour is held by its configuration, which may be replaced while the
    // copy lives; the copy keeps its own reference.
    const auto* ambient = context.dependOnInheritedWidgetOfExactType<engine::ScrollConfiguration>();
    engine::WidgetRef content = engine::ScrollConfiguration(
        {.behavior = std::make_shared<WithoutScrollbars>(ambient ? ambient->props.behavior : nullptr),
         .child = p.child});
    if (p.visibility != CoreScrollbarVisibility::hidden) {
      content = KitRawScrollbar({.controller = p.controller,
                                 .thumbVisibility = p.visibility == CoreScrollbarVisibility::always,
                                 .look = look,
                                 .notificationPredicate = axisPredicate(p.axis),
                                 .child = content});
    }

    engine::WidgetRef node = engine::ListenableBuilder(
        {.listenable = &report_, .builder = [this](engine::BuildContext&, const engine::WidgetRef&) {
           return accessibilityNode();
         }});
    content = Stacks({.alignment = CoreAlignment{-1, -1},
                      .fit = CoreStackFit::passthrough,
                      .clip = CoreClipBehavior::hardEdge,
                      .children = {content, Position({.top = 0,
                                                       .left = 0,
                                                       .width = 1,
                                                       .height = 1,
                                                       .child = engine::IgnorePointer({.child = node})})}});
    return engine::NotificationListener<engine::ScrollNotification>(
        {.onNotification = [this](const engine::ScrollNotification& n) {
           track(n);
           return false;
         },
         .child = content});
  }

 private:
  static std::function<bool(const engine::ScrollNotification&, int)> axisPredicate(CoreScrollbarAxis axis) {
    return [axis](const engine::ScrollNotification& n, int depth) {
      if (depth != 0) return false;
      switch (axis) {
        case CoreScrollbarAxis::both:
          return true;
        case CoreScrollbarAxis::vertical:
          return n.axis == engine::Axis::vertical;
        case CoreScrollbarAxis::horizontal:
          return n.axis == engine::Axis::horizontal;
      }
      return false;
    };
  }

  void track(const engine::ScrollNotification& n) {
    if (!mounted()) return;
    if (!axisPredicate(widget().props.axis)(n, engine::scrollNotificationDepth(n, context()))) return;
    if (n.context) tracked_ = n.context;
    const PositionReport report = reportFor(n.metrics);
    if (context().binding().scheduler().phase() == engine::SchedulerPhase::drawing) {
      // Layout is under way: publish once the frame is done, the last report winning.
      pending_ = report;
      if (publishScheduled_) return;
      publishScheduled_ = true;
      context().binding().scheduler().addPostFrameCallback(
          platform::bindWeak(weak_.weak(), [](ScrollbarState& self) {
            self.publishScheduled_ = false;
            const auto pending = std::exchange(self.pending_, std::nullopt);
            if (pending && self.mounted()) self.report_.setValue(*pending);
          }));
      return;
    }
    pending_.reset();
    report_.setValue(report);
  }

  engine::WidgetRef accessibilityNode() {
    const std::optional<PositionReport>& report = report_.value();
    if (!report) return engine::Semantics({.container = true});
    engine::SemanticsProperties properties{.value = percentText(report->percent), .slider = true};
    engine::SemanticsActionHandlers actions;
    if (report->hasExtent && report->percent < 100) {
      properties.increasedValue = percentText(std::min(report->percent + 10, 100));
      actions[engine::SemanticsAction::increase] = platform::bindWeak(weak_.weak(), [](ScrollbarState& self) {
        self.step(1);
      });
    }
    if (report->hasExtent && report->percent > 0) {
      properties.decreasedValue = percentText(std::max(report->percent - 10, 0));
      actions[engine::SemanticsAction::decrease] = platform::bindWeak(weak_.weak(), [](ScrollbarState& self) {
        self.step(-1);
      });
    }
    return engine::Semantics({.properties = std::move(properties), .actions = std::move(actions), .container = true});
  }

  /// The tracked scrollable's position, if that scrollable is still in the tree. It sent
  /// its notifications through this view, so it lies either above it (a scroll behaviour
  /// put the bar inside the scrollable) or below it.
  engine::ScrollPosition* trackedPosition() {
    if (!tracked_) return nullptr;
    bool found = false;
    context().visitAncestorElements([&](engine::Element& e) {
      found = &e == tracked_;
      return !found;
    });
    if (!found) {
      std::function<void(engine::Element&)> visit = [&](engine::Element& e) {
        if (found) return;
        if (&e == tracked_) {
          found = true;
          return;
        }
        e.visitChildren(visit);
      };
      context().visitChildren(visit);
    }
    if (!found || !tracked_->mounted()) {
      tracked_ = nullptr;
      return nullptr;
    }
    auto* element = dynamic_cast<engine::StatefulElement*>(tracked_);
    auto* scrollable = element ? dynamic_cast<engine::ScrollableState*>(&element->state()) : nullptr;
    return scrollable ? &scrollable->position() : nullptr;
  }

  void step(int direction) {
    engine::ScrollPosition* position = trackedPosition();
    if (!position) return;
    const double min = position->minScrollExtent();
    const double max = position->maxScrollExtent();
    const double extent = max - min;
    if (!(extent > 0)) return;
    const double target = std::clamp(position->pixels() + direction * extent * 0.1, min, max);
    position->animateTo(target, 100ms, engine::Curves::easeInOut.get());
  }

  engine::ValueNotifier<std::optional<PositionReport>> report_{std::nullopt};
  std::optional<PositionReport> pending_;
  bool publishScheduled_ = false;
  engine::Element* tracked_ = nullptr;
  platform::WeakPtrFactory<ScrollbarState> weak_{this};
};

}  // namespace scrollbar_detail

ResolvedScrollbar resolveScrollbar(engine::BuildContext& context, const std::optional<CoreScrollbarStyle>& style,
                                   CoreScrollbarVisibility visibility) {
  using namespace std::chrono_literals;
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  const CoreScrollbarStyle chain = resolveStyleChain(CoreScrollbarStyle{}, {style});
  const auto& scheme = theme.colorScheme();
  const auto color = [&](const CoreColor& c) { return CoreColorToToolkit::toValue(scheme.resolve(c)); };

  double base = 1;
  if (visibility == CoreScrollbarVisibility::thin) base = 0.5;
  if (visibility == CoreScrollbarVisibility::hidden) base = 0;
  const CoreScrollbarThumbGeometry thumb{.thickness = 6 * base * s, .hoverThickness = 8 * base * s, .inset = 2 * s};
  const double radius = theme.geometry().borderRadius(CoreBorderRadius::circular(9999)).topLeft;

  return {.thumbColor = color(chain.thumbColor.value_or(CoreColor(CoreColorToken::onSurface, 0.5))),
          .hoverThumbColor = color(CoreColor(CoreColorToken::onSurface, 0.7)),
          .trackColor = engine::Color::transparent(),
          .radius = engine::Radius::circular(radius),
          .thickness = thumb.thickness,
          .activeThickness = thumb.activeThickness(),
          .margin = 2 * s,
          .activeInset = thumb.activeInset(),
          .hoverDuration = resolveMotionDuration(context, 200ms),
          .minThumbLength = 48 * s};
}

std::unique_ptr<engine::StateBase> Scrollbar::createState() const {
  return std::make_unique<scrollbar_detail::ScrollbarState>();
}

}  // namespace tarvik::kit
