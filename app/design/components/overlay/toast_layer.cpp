#include "app/design/components/overlay/toast_layer.hpp"

#include "app/design/components/theme/fold_segment.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "engine/animation/animation_controller.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/safe_area.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "engine/widgets/transitions.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::kit {

engine::Alignment toastAlignment(ToastLocation location) {
  switch (location) {
    case ToastLocation::topLeft: return engine::Alignment::topLeft();
    case ToastLocation::topCenter: return engine::Alignment::topCenter();
    case ToastLocation::topRight: return engine::Alignment::topRight();
    case ToastLocation::bottomLeft: return engine::Alignment::bottomLeft();
    case ToastLocation::bottomCenter: return engine::Alignment::bottomCenter();
    case ToastLocation::bottomRight: return engine::Alignment::bottomRight();
  }
  return engine::Alignment::bottomRight();
}

engine::Alignment toastChildrenAlignment(ToastLocation location) {
  switch (location) {
    case ToastLocation::topLeft:
    case ToastLocation::topCenter:
    case ToastLocation::topRight: return engine::Alignment::bottomCenter();
    case ToastLocation::bottomLeft:
    case ToastLocation::bottomCenter:
    case ToastLocation::bottomRight: return engine::Alignment::topCenter();
  }
  return engine::Alignment::topCenter();
}

ResolvedToastLayer resolveToastLayer(engine::BuildContext& context, const std::optional<engine::EdgeInsets>& padding) {
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  return {.insets = (padding ? *padding : CoreEdgeInsetsToToolkit::toGeometry(CoreEdgeInsets::all(24), theme.geometry())) * s,
          .spacing = 8 * s};
}

class AttachedToastEntry final : public ToastOverlay {
 public:
  AttachedToastEntry(ToastEntry entry, ToastLayerState* layer)
      : entry_(std::make_shared<const ToastEntry>(std::move(entry))), layer_(layer) {}
  void close() override {
    if (!layer_) return;
    isClosing_ = true;
    ToastLayerState* layer = std::exchange(layer_, nullptr);
    layer->triggerEntryClosing();
  }
  bool isShowing() const override { return layer_ != nullptr; }
  bool isClosing() const { return isClosing_; }
  const std::shared_ptr<const ToastEntry>& entry() const { return entry_; }
  void detach() { layer_ = nullptr; }

 private:
  std::shared_ptr<const ToastEntry> entry_;
  ToastLayerState* layer_;
  bool isClosing_ = false;
};

namespace toast_layer_detail {

using engine::BuildContext;
using engine::Offset;
using engine::WidgetRef;

/// Publishes the layer's state to its subtree: `showToast` finds it there.
class ToastLayerScope final : public engine::InheritedWidget {
 public:
  struct Props {
    ToastLayerState* state = nullptr;
    WidgetRef child{};
  };
  explicit ToastLayerScope(Props p) : InheritedWidget(), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& old) const override {
    return static_cast<const ToastLayerScope&>(old).props.state != props.state;
  }
  Props props;
};

/// One animated value: runs from where it is to each new target.
class ToastValue {
 public:
  ToastValue(engine::TickerProvider& vsync, double initial) : controller_(std::make_shared<engine::AnimationController>(vsync)) {
    from_ = to_ = initial;
    controller_->setValue(1);
  }
  double value() const {
    const double t = curve_ ? curve_->transform(controller_->value()) : controller_->value();
    return from_ + (to_ - from_) * t;
  }
  double target() const { return to_; }
  void animateTo(double target, platform::Duration duration, engine::CurveRef curve) {
    if (target == to_) return;
    from_ = value();
    to_ = target;
    curve_ = std::move(curve);
    controller_->setDuration(duration);
    controller_->forward(0.0);
  }
  void jumpTo(double target) {
    from_ = to_ = target;
    controller_->setValue(1);
  }
  engine::AnimationController& controller() { return *controller_; }
  void dispose() { controller_->dispose(); }

 private:
  std::shared_ptr<engine::AnimationController> controller_;
  engine::CurveRef curve_;
  double from_ = 0, to_ = 0;
};

struct ToastPlacement {
  int index = 0;
  bool visible = true;
  bool expanded = false;
  engine::Alignment childrenAlignment{};  // A
  engine::Offset entering{};               // P
  engine::Offset collapsedOffset{};        // C
  double spacing = 0;                      // G
  double collapsedScale = 0.9;
  double scaling = 1;
};

class ToastEntryLayout final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    ToastPlacement placement{};
    bool closing = false;
    platform::Duration showDuration{};
    std::function<void()> onClose{};
    std::function<void()> onClosed{};
    WidgetRef child{};
  };
  explicit ToastEntryLayout(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class ToastEntryLayoutState final : public engine::State<ToastEntryLayout> {
 public:
  void initState() override {
    const auto& p = widget().props;
    swipe_.emplace(tickers_, 0.0);
    dismissal_.emplace(tickers_, 0.0);
    index_.emplace(tickers_, double(p.placement.index));
    showing_.emplace(tickers_, 0.0);
    visible_.emplace(tickers_, 0.0);
    expand_.emplace(tickers_, 0.0);
    for (ToastValue* v : values()) subscriptions_.push_back(v->controller().addListener([this] { setState(); }));
    subscriptions_.push_back(dismissal_->controller().addStatusListener([this](engine::AnimationStatus s) {
      if (s == engine::AnimationStatus::completed && std::abs(dismissal_->target()) == 1) closed();
    }));
    subscriptions_.push_back(showing_->controller().addStatusListener([this](engine::AnimationStatus s) {
      if (s == engine::AnimationStatus::completed && showing_->target() == 0 && widget().props.closing) closed();
    }));
    startClosingTimer();
    retarget();
  }
  void didUpdateWidget(const ToastEntryLayout&) override { retarget(); }
  void dispose() override {
    timer_.cancel();
    subscriptions_.clear();
    for (ToastValue* v : values()) v->dispose();
  }
  WidgetRef build(BuildContext& context) override;

 private:
  std::array<ToastValue*, 6> values() { return {&*swipe_, &*dismissal_, &*index_, &*showing_, &*visible_, &*expand_}; }

  void retarget() {
    const auto& p = widget().props;
    using namespace std::chrono_literals;
    const engine::CurveRef ease = engine::Curves::easeOutCubic;
    if (dragging_) swipe_->jumpTo(p.closing ? 0 : dragOffset_);
    else swipe_->animateTo(p.closing ? 0 : dragOffset_, 150ms, engine::Curves::linear);
    dismissal_->animateTo(p.closing ? 0 : dismissDirection_, 150ms, engine::Curves::linear);
    index_->animateTo(p.placement.index, 500ms, ease);
    showing_->animateTo(!p.closing || dragging_ ? 1 : 0, 500ms, ease);
    visible_->animateTo(p.placement.visible ? 1 : 0, 500ms, ease);
    expand_->animateTo(p.placement.expanded ? 1 : 0, 500ms, ease);
  }

  void startClosingTimer() {
    timer_.cancel();
    const platform::Duration delay = widget().props.showDuration;
    timer_ = context().binding().scheduler().clock().callAfter(delay, [weak = weak_.weak()] {
      if (auto* self = weak.get(); self && self->mounted() && self->widget().props.onClose) self->widget().props.onClose();
    });
  }

  void closed() {
    if (closedReported_) return;
    closedReported_ = true;
    if (widget().props.onClosed) widget().props.onClosed();
  }

  engine::StateTickerProvider tickers_{*this};
  std::optional<ToastValue> swipe_, dismissal_, index_, showing_, visible_, expand_;
  std::vector<platform::Subscription> subscriptions_;
  platform::Subscription timer_;
  bool dragging_ = false;
  double dragOffset_ = 0;
  double dismissDirection_ = 0;
  bool closedReported_ = false;
  platform::WeakPtrFactory<ToastEntryLayoutState> weak_{this};
};

std::unique_ptr<engine::StateBase> ToastEntryLayout::createState() const {
  return std::make_unique<ToastEntryLayoutState>();
}

WidgetRef ToastEntryLayoutState::build(BuildContext&) {
  const auto& p = widget().props;
  const ToastPlacement& at = p.placement;
  const double s = showing_->value(), v = visible_->value(), e = expand_->value(), i = index_->value();
  const double d = swipe_->value() + dismissal_->value();
  const engine::Alignment a = at.childrenAlignment;
  const engine::Alignment n{-a.x, -a.y};
  const Offset pixel = at.entering * (1 - s) +
                       Offset{at.collapsedOffset.dx * a.x, at.collapsedOffset.dy * a.y} * ((1 - e) * s) * i +
                       Offset{a.x, a.y} * (16 * at.scaling) * e + Offset{a.x, a.y} * at.spacing * e * i;
  const Offset fraction = Offset{n.x, n.y} * (1 - s) + Offset{d, 0} + Offset{a.x, a.y} * e * i;
  const double scale = std::pow(at.collapsedScale, i * (1 - e));
  const double opacity = std::clamp(s * v * (1 - std::abs(d)), 0.0, 1.0);

  WidgetRef toast = engine::Transform::scale(scale, p.child);
  toast = engine::Opacity({.opacity = opacity, .child = toast});
  toast = engine::MouseRegion({.onEnter = [this](const engine::PointerEvent&) { timer_.cancel(); },
                               .onExit = [this](const engine::PointerEvent&) { startClosingTimer(); },
                               .opaque = false,
                               .child = toast});
  toast = engine::GestureDetector(
      {.onHorizontalDragStart =
           [this](const engine::DragStartDetails&) {
             timer_.cancel();
             setState([this] { dragging_ = true; });
           },
       .onHorizontalDragUpdate =
           [this](const engine::DragUpdateDetails& details) {
             const double width = context().size().width;
             if (width <= 0) return;
             setState([&] { dragOffset_ += details.delta.dx / width; });
             retarget();
           },
       .onHorizontalDragEnd =
           [this](const engine::DragEndDetails&) {
             setState([this] {
               dragging_ = false;
               if (dragOffset_ < -0.5) dismissDirection_ = -1;
               else if (dragOffset_ > 0.5) dismissDirection_ = 1;
               else dragOffset_ = 0;
             });
             if (dismissDirection_ == 0) startClosingTimer();
             retarget();
           },
       .child = toast});
  toast = engine::FractionalTranslation({.translation = fraction, .child = toast});
  toast = engine::Transform::translate(pixel, toast);
  return engine::Align({.alignment = n, .widthFactor = 1.0, .heightFactor = 1.0, .child = toast});
}

/// The nearest toast layer above `context`, or null.
ToastLayerState* findLayer(BuildContext& context) {
  const auto* scope = context.getInheritedWidgetOfExactType<ToastLayerScope>();
  return scope ? scope->props.state : nullptr;
}

}  // namespace toast_layer_detail

std::unique_ptr<engine::StateBase> ToastLayer::createState() const { return std::make_unique<ToastLayerState>(); }

ToastLayerState::ToastLayerState() = default;
ToastLayerState::~ToastLayerState() = default;

void ToastLayerState::dispose() {
  for (LocationData& data : locations_) {
    data.collapse.cancel();
    for (auto& entry : data.entries) entry->detach();
  }
}

std::shared_ptr<ToastOverlay> ToastLayerState::addEntry(ToastEntry entry) {
  const auto index = static_cast<std::size_t>(entry.location);
  auto attached = std::make_shared<AttachedToastEntry>(std::move(entry), this);
  setState([&] {
    auto entries = locations_[index].entries;
    entries.push_back(attached);
    locations_[index].entries = std::move(entries);
  });
  return attached;
}

void ToastLayerState::removeEntry(const ToastEntry& entry) {
  LocationData& data = locations_[static_cast<std::size_t>(entry.location)];
  for (std::size_t i = data.entries.size(); i-- > 0;) {
    if (data.entries[i]->entry().get() != &entry) continue;
    data.entries[i]->detach();
    auto entries = data.entries;
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
    if (mounted()) setState([&] { data.entries = std::move(entries); });
    else data.entries = std::move(entries);
    return;
  }
}

std::size_t ToastLayerState::entryCount(ToastLocation location) const {
  return locations_[static_cast<std::size_t>(location)].entries.size();
}

bool ToastLayerState::expanded(ToastLocation location) const {
  return locations_[static_cast<std::size_t>(location)].expanded;
}

void ToastLayerState::triggerEntryClosing() {
  if (mounted()) setState();
}

void ToastLayerState::hoverEntered(ToastLocation location) {
  LocationData& data = locations_[static_cast<std::size_t>(location)];
  ++data.hoverGeneration;
  data.collapse.cancel();
  if (widget().props.expandMode == ToastExpandMode::expandOnHover && !data.expanded)
    setState([&] { data.expanded = true; });
}

void ToastLayerState::hoverLeft(ToastLocation location) {
  LocationData& data = locations_[static_cast<std::size_t>(location)];
  const int generation = ++data.hoverGeneration;
  data.collapse = context().binding().scheduler().clock().callAfter(
      std::chrono::milliseconds(300), [this, location, generation] {
        LocationData& d = locations_[static_cast<std::size_t>(location)];
        if (d.hoverGeneration != generation) return;
        if (mounted()) setState([&] { d.expanded = false; });
        else d.expanded = false;
      });
}

engine::WidgetRef ToastLayerState::buildLocation(engine::BuildContext& context, ToastLocation location) {
  using namespace toast_layer_detail;
  const ToastLayer::Props& p = widget().props;
  LocationData& data = locations_[static_cast<std::size_t>(location)];
  if (data.entries.empty()) return nullptr;
  const double scaling = Theme::of(context).scaling();
  const ResolvedToastLayer r = resolveToastLayer(context, p.padding);
  const engine::BoxConstraints constraints =
      p.toastConstraints.value_or(engine::BoxConstraints::tightFor(320 * scaling));
  const engine::Alignment a = toastChildrenAlignment(location);
  const engine::Alignment n{-a.x, -a.y};
  const engine::EdgeInsets& in = r.insets;
  const engine::Offset entering{std::clamp(n.x, 0.0, 1.0) * in.left + std::clamp(n.x, -1.0, 0.0) * in.right,
                                std::clamp(n.y, 0.0, 1.0) * in.top + std::clamp(n.y, -1.0, 0.0) * in.bottom};

  // Newest first, at most six; a closing toast gives its place to the next one.
  engine::WidgetList toasts;
  int index = 0;
  int built = 0;
  for (auto it = data.entries.rbegin(); it != data.entries.rend() && built < 6; ++it, ++built) {
    const std::shared_ptr<AttachedToastEntry>& attached = *it;
    const std::shared_ptr<const ToastEntry>& entry = attached->entry();
    const ToastPlacement placement{.index = index,
                                   .visible = index < p.maxStackedEntries,
                                   .expanded = data.expanded,
                                   .childrenAlignment = a,
                                   .entering = entering,
                                   .collapsedOffset = engine::Offset{0, 12 * scaling},
                                   .spacing = r.spacing,
                                   .collapsedScale = p.collapsedScale,
                                   .scaling = scaling};
    WidgetRef view = engine::ConstrainedBox(
        {.constraints = constraints, .child = engine::Builder({.builder = [attached, entry](BuildContext& c) {
                                          return entry->builder(c, *attached);
                                        }})});
    toasts.push_back(ToastEntryLayout({.key = engine::ObjectKey(attached.get()),
                                       .placement = placement,
                                       .closing = attached->isClosing(),
                                       .showDuration = entry->showDuration,
                                       .onClose = [weak = std::weak_ptr<AttachedToastEntry>(attached)] {
                                         if (auto e = weak.lock()) e->close();
                                       },
                                       .onClosed = [this, entry] { removeEntry(*entry); },
                                       .child = entry->themes.wrap(view)}));
    if (!attached->isClosing()) ++index;
  }
  std::reverse(toasts.begin(), toasts.end());  // the newest on top

  WidgetRef stack = engine::Stack({.alignment = toastAlignment(location),
                                   .textDirection = engine::TextDirection::ltr,
                                   .fit = engine::StackFit::passthrough,
                                   .clipBehavior = engine::Clip::none,
                                   .children = std::move(toasts)});
  stack = engine::ConstrainedBox({.constraints = constraints, .child = stack});
  stack = engine::MouseRegion({.onEnter = [this, location](const engine::PointerEvent&) { hoverEntered(location); },
                               .onExit = [this, location](const engine::PointerEvent&) { hoverLeft(location); },
                               .opaque = true,
                               .hitTestBehavior = engine::HitTestBehavior::deferToChild,
                               .child = stack});
  stack = engine::Align({.alignment = toastAlignment(location), .child = stack});
  stack = engine::Padding({.padding = r.insets, .child = stack});
  stack = engine::SafeArea({.child = stack});
  const engine::Alignment at = toastAlignment(location);
  stack = FoldSegment({.alignment = CoreAlignment{.x = at.x, .y = at.y}, .child = stack});
  return engine::Positioned::fill(stack, engine::ValueKey(static_cast<int>(location)));
}

engine::WidgetRef ToastLayerState::build(engine::BuildContext& context) {
  using namespace toast_layer_detail;
  engine::WidgetList children{widget().props.child ? widget().props.child : WidgetRef(engine::SizedBox::shrink())};
  for (int i = 0; i < 6; ++i)
    if (WidgetRef layer = buildLocation(context, static_cast<ToastLocation>(i))) children.push_back(std::move(layer));
  return ToastLayerScope({.state = this,
                          .child = engine::Stack({.alignment = engine::Alignment::topLeft(),
                                                  .fit = engine::StackFit::passthrough,
                                                  .clipBehavior = engine::Clip::none,
                                                  .children = std::move(children)})});
}

std::shared_ptr<ToastOverlay> showToast(std::function<engine::WidgetRef(engine::BuildContext&, ToastOverlay&)> builder,
                                        engine::BuildContext& context) {
  ToastLayerState* layer = toast_layer_detail::findLayer(context);
  if (!layer) throw platform::StateError("NO_TOAST_LAYER", "showToast needs a ToastLayer above the context");
  return layer->addEntry({.builder = std::move(builder),
                          .location = ToastLocation::bottomRight,
                          .themes = engine::CapturedThemes::capture(context, &layer->context())});
}

}  // namespace tarvik::kit
