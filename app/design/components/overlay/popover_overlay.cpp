#include "app/design/components/overlay/popover_overlay.hpp"

#include "app/design/components/components/infra/liquid_morph_clip.hpp"
#include "app/design/components/components/infra/popup.hpp"
#include "app/design/components/components/infra/surface_fade.hpp"
#include "app/design/components/theme/fold_scope.hpp"
#include "app/design/components/theme/fold_segment.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/kuvo_localizations.hpp"
#include "app/design/core/motion/liquid_morph.hpp"
#include "engine/focus/focus_manager.hpp"
#include "engine/overlays/inherited_theme.hpp"
#include "engine/overlays/overlay.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <chrono>
#include <string>

namespace tarvik::kit {

// --- placements ---

engine::Alignment CorePopoverPlacementToolkitExt::toPopoverAlignment(CorePopoverPlacement placement) {
  using P = CorePopoverPlacement;
  switch (placement) {
    case P::top: return engine::Alignment::bottomCenter();
    case P::topStart: return engine::Alignment::bottomLeft();
    case P::topEnd: return engine::Alignment::bottomRight();
    case P::bottom: return engine::Alignment::topCenter();
    case P::bottomStart: return engine::Alignment::topLeft();
    case P::bottomEnd: return engine::Alignment::topRight();
    case P::left: return engine::Alignment::centerRight();
    case P::leftStart: return engine::Alignment::topRight();
    case P::leftEnd: return engine::Alignment::bottomRight();
    case P::right: return engine::Alignment::centerLeft();
    case P::rightStart: return engine::Alignment::topLeft();
    case P::rightEnd: return engine::Alignment::bottomLeft();
  }
  return engine::Alignment::topCenter();
}

engine::Alignment CorePopoverPlacementToolkitExt::toAnchorAlignment(CorePopoverPlacement placement) {
  using P = CorePopoverPlacement;
  switch (placement) {
    case P::top: return engine::Alignment::topCenter();
    case P::topStart: return engine::Alignment::topLeft();
    case P::topEnd: return engine::Alignment::topRight();
    case P::bottom: return engine::Alignment::bottomCenter();
    case P::bottomStart: return engine::Alignment::bottomLeft();
    case P::bottomEnd: return engine::Alignment::bottomRight();
    case P::left: return engine::Alignment::centerLeft();
    case P::leftStart: return engine::Alignment::topLeft();
    case P::leftEnd: return engine::Alignment::bottomLeft();
    case P::right: return engine::Alignment::centerRight();
    case P::rightStart: return engine::Alignment::topRight();
    case P::rightEnd: return engine::Alignment::bottomRight();
  }
  return engine::Alignment::bottomCenter();
}

engine::Offset CorePopoverPlacementToolkitExt::toPopoverOffset(CorePopoverPlacement placement, double distance) {
  using P = CorePopoverPlacement;
  switch (placement) {
    case P::top:
    case P::topStart:
    case P::topEnd: return {0, -distance};
    case P::bottom:
    case P::bottomStart:
    case P::bottomEnd: return {0, distance};
    case P::left:
    case P::leftStart:
    case P::leftEnd: return {-distance, 0};
    case P::right:
    case P::rightStart:
    case P::rightEnd: return {distance, 0};
  }
  return {};
}

// --- completion ---

struct PopoverCompletion::State {
  bool completed = false;
  struct Waiter {
    std::function<void()> callback;
    bool cancelled = false;
  };
  std::vector<std::shared_ptr<Waiter>> waiters;
};

PopoverCompletion::PopoverCompletion() : state_(std::make_shared<State>()) {}

bool PopoverCompletion::isCompleted() const { return state_->completed; }

platform::Subscription PopoverCompletion::whenComplete(std::function<void()> callback) const {
  if (state_->completed) {
    callback();
    return {};
  }
  auto waiter = std::make_shared<State::Waiter>(State::Waiter{std::move(callback)});
  state_->waiters.push_back(waiter);
  // Ending the subscription drops the callback, and with it whatever the callback holds.
  return platform::Subscription([state = std::weak_ptr<State>(state_), weak = std::weak_ptr<State::Waiter>(waiter)] {
    auto w = weak.lock();
    if (!w) return;
    w->cancelled = true;
    if (auto s = state.lock()) std::erase(s->waiters, w);
  });
}

void PopoverCompletion::complete() const {
  if (state_->completed) return;
  state_->completed = true;
  auto waiters = std::move(state_->waiters);
  state_->waiters.clear();
  for (auto& w : waiters)
    if (!w->cancelled) w->callback();
}

// --- the entry of one shown panel ---

class OverlayPopoverEntry {
 public:
  explicit OverlayPopoverEntry(engine::Scheduler& scheduler) : scheduler_(scheduler) {}
  ~OverlayPopoverEntry() { stopWatchingEscape(); }

  /// Escape closes the panel opened last while it is open, wherever the keyboard is: a
  /// menu opened by a click need not have the focus (autofocus leaves a focused field be).
  void watchEscape(engine::FocusManager& focus) {
    focus_ = &focus;
    openPanels().push_back(this);
    escape_ = focus.addEarlyKeyEventHandler([this](const engine::KeyEvent& e) {
      if (e.logicalKey != engine::LogicalKeyboardKey::escape || !e.isDownOrRepeat()) return engine::KeyEventResult::ignored;
      if (!isOpen() || lastOpenedIn(*focus_) != this) return engine::KeyEventResult::ignored;
      requestClose();
      return engine::KeyEventResult::handled;
    });
  }

  void initialize(const engine::OverlayEntryRef& panel, std::shared_ptr<engine::ValueNotifier<bool>> isClosed,
                  const engine::OverlayEntryRef& barrier, std::shared_ptr<engine::FocusScopeNode> modalScope) {
    overlayEntry_ = panel;
    isClosed_ = std::move(isClosed);
    barrierEntry_ = barrier;
    modalScope_ = std::move(modalScope);
  }

  void remove() {
    if (removed_) return;
    removed_ = true;
    if (auto panel = overlayEntry_.lock()) panel->remove();
    if (auto barrier = barrierEntry_.lock()) barrier->remove();
  }

  // The views that show the entry keep the notifier and the focus scope alive until they
  // are unmounted; dropping them here only forgets them.
  void dispose() {
    stopWatchingEscape();
    if (disposed_) return;
    disposed_ = true;
    overlayEntry_.reset();
    barrierEntry_.reset();
    isClosed_.reset();
    modalScope_.reset();
  }

  void requestClose() {
    stopWatchingEscape();
    if (result_.isCompleted()) return;
    if (isClosed_) isClosed_->setValue(true);
    result_.complete();
  }

  void markNeedsBuild() {
    if (removed_ || disposed_) return;
    const engine::SchedulerPhase phase = scheduler_.phase();
    if (phase == engine::SchedulerPhase::drawing || phase == engine::SchedulerPhase::persistentCallbacks) {
      scheduler_.addPostFrameCallback([weak = weak_from_this()] {
        auto self = weak.lock();
        if (!self || self->removed_ || self->disposed_) return;
        if (auto panel = self->overlayEntry_.lock()) panel->markNeedsBuild();
      });
      return;
    }
    if (auto panel = overlayEntry_.lock()) panel->markNeedsBuild();
  }

  /// The exit fade ended, or the panel was closed before it was ever shown.
  void finish() {
    remove();
    dispose();
    animation_.complete();
  }

  std::weak_ptr<OverlayPopoverEntry> weak_from_this() { return self_; }
  void setSelf(const std::shared_ptr<OverlayPopoverEntry>& self) { self_ = self; }

  bool removed() const { return removed_; }
  bool isOpen() const { return !result_.isCompleted() && !removed_; }
  const PopoverCompletion& result() const { return result_; }
  const PopoverCompletion& animation() const { return animation_; }
  engine::Scheduler& scheduler() const { return scheduler_; }
  bool built = false;

 private:
  /// The open panels that watch Escape, of every window, the last opened last (loop
  /// thread only).
  static std::vector<OverlayPopoverEntry*>& openPanels() {
    static std::vector<OverlayPopoverEntry*> panels;
    return panels;
  }
  /// The panel of a window (its focus manager) opened last.
  static OverlayPopoverEntry* lastOpenedIn(const engine::FocusManager& focus) {
    const auto& panels = openPanels();
    for (auto it = panels.rbegin(); it != panels.rend(); ++it)
      if ((*it)->focus_ == &focus) return *it;
    return nullptr;
  }
  void stopWatchingEscape() {
    escape_.cancel();
    std::erase(openPanels(), this);
  }

  engine::Scheduler& scheduler_;
  platform::Subscription escape_;
  const engine::FocusManager* focus_ = nullptr;
  std::weak_ptr<OverlayPopoverEntry> self_;
  PopoverCompletion result_;
  PopoverCompletion animation_;
  std::weak_ptr<engine::OverlayEntry> overlayEntry_;
  std::weak_ptr<engine::OverlayEntry> barrierEntry_;
  std::shared_ptr<engine::ValueNotifier<bool>> isClosed_;
  std::shared_ptr<engine::FocusScopeNode> modalScope_;
  bool removed_ = false;
  bool disposed_ = false;
};

void PopoverEntryHandle::close() const {
  if (entry_) entry_->requestClose();
}
void PopoverEntryHandle::markNeedsBuild() const {
  if (entry_) entry_->markNeedsBuild();
}
void PopoverEntryHandle::dismissImmediately() const {
  if (!entry_) return;
  entry_->remove();
  entry_->dispose();
}
PopoverCompletion PopoverEntryHandle::future() const { return entry_ ? entry_->result() : PopoverCompletion(); }
PopoverCompletion PopoverEntryHandle::animationFuture() const {
  return entry_ ? entry_->animation() : PopoverCompletion();
}
bool PopoverEntryHandle::isOpen() const { return entry_ && entry_->isOpen(); }

OverlayHandlerStateMixin* OverlayHandlerScope::maybeOf(engine::BuildContext& context) {
  const auto* scope = context.getInheritedWidgetOfExactType<OverlayHandlerScope>();
  return scope ? scope->props.handler : nullptr;
}

namespace popover_overlay_detail {

using engine::BuildContext;
using engine::WidgetRef;

/// What `show` measured and was given, shared by every build of the panel.
struct PanelConfig {
  engine::Alignment alignment{};
  engine::Alignment anchorAlignment{};
  PopoverShowOptions options{};
  PopoverOverlayHandler::PanelBuilder builder{};
  engine::Element* anchorContext = nullptr;
  engine::Offset position{};
  engine::Size anchorSize{};
  engine::CapturedThemes themes{};
  platform::Duration showDuration{};
  platform::Duration dismissDuration{};
};

/// The anchor's point at `anchorAlignment` and its size, in the overlay's coordinates;
/// none when the anchor has no laid-out box.
std::optional<std::pair<engine::Offset, engine::Size>> measureAnchor(engine::Element& anchor,
                                                                      engine::RenderBox& overlayBox,
                                                                      engine::Alignment anchorAlignment) {
  auto* box = dynamic_cast<engine::RenderBox*>(anchor.findRenderObject());
  if (!box || !box->hasSize() || !box->attached()) return std::nullopt;
  const engine::Offset topLeft = box->localToGlobal({}, &overlayBox);
  const engine::Size s = box->size();
  const engine::Offset point{topLeft.dx + s.width / 2 + s.width / 2 * anchorAlignment.x,
                             topLeft.dy + s.height / 2 + s.height / 2 * anchorAlignment.y};
  return std::pair{point, s};
}

/// The box of the root overlay the panel lies in (laid out in earlier frames).
engine::RenderBox* overlayBoxOf(BuildContext& context) {
  engine::OverlayState* overlay = engine::Overlay::maybeOf(context, /*rootOverlay=*/true);
  return overlay ? dynamic_cast<engine::RenderBox*>(overlay->context().findRenderObject()) : nullptr;
}

/// Clips the panel with a liquid shape that grows out of the anchor, when asked and the
/// theme carries an overlay spring; otherwise the panel unchanged.
class PopoverMorph final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::ValueNotifier<std::optional<PanelGeometry>>* geometry = nullptr;
    std::optional<engine::Rect> triggerRect{};
    bool morph = false;
    std::optional<CorePopupStyle> panelStyle{};
    WidgetRef child{};
  };
  explicit PopoverMorph(Props p) : StatelessWidget(), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override {
    const ThemeData* theme = props.morph ? Theme::maybeOf(context) : nullptr;
    if (!theme || !theme->overlayMorph() || !props.triggerRect || !props.geometry) return props.child;
    const double radius = resolvePopup(context, props.panelStyle).borderRadius.topLeft.x;
    const engine::Rect anchor = *props.triggerRect;
    return engine::ListenableBuilder(
        {.listenable = props.geometry,
         .builder = [geometry = props.geometry, anchor, radius](BuildContext&, const WidgetRef& child) -> WidgetRef {
           const std::optional<PanelGeometry>& panel = geometry->value();
           if (!panel) return child;
           const auto [from, to] =
               morphBodies({.left = anchor.left, .top = anchor.top, .width = anchor.width(), .height = anchor.height()},
                           panel->offset.dx, panel->offset.dy, panel->size.width, panel->size.height, radius);
           return LiquidMorphClip({.from = from,
                                   .to = to,
                                   .spring = CoreMorphSpring{.speed = CoreMorphSpeed::fast},
                                   .resolution = 96,
                                   .child = child});
         },
         .child = props.child});
  }
  Props props;
};

/// The panel as one step of its fade draws it: placed against its anchor, following it.
class PopoverOverlayView final : public engine::StatefulWidget {
 public:
  struct Props {
    std::shared_ptr<const PanelConfig> config{};
    std::shared_ptr<OverlayPopoverEntry> entry{};
    double fade = 0;
    std::function<void()> onTapOutside{};
  };
  explicit PopoverOverlayView(Props p) : StatefulWidget(), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class PopoverOverlayViewState final : public engine::State<PopoverOverlayView>, public OverlayHandlerStateMixin {
 public:
  void initState() override {
    const PanelConfig& c = *widget().props.config;
    anchorContext_ = c.anchorContext;
    position_ = c.position;
    anchorSize_ = c.anchorSize;
    follow_ = c.options.follow;
    ticker_ = tickers_.createTicker([this](platform::Duration) { handleTick(); });
    if (follow_) ticker_->start();
  }

  void didUpdateWidget(const PopoverOverlayView& old) override {
    const PanelConfig& c = *widget().props.config;
    if (old.props.config == widget().props.config) return;
    if (c.options.follow != follow_) {
      follow_ = c.options.follow;
      if (follow_ && !ticker_->isActive()) ticker_->start();
      if (!follow_ && ticker_->isActive()) ticker_->stop();
    }
    anchorContext_ = c.anchorContext;
    anchorSize_ = c.anchorSize;
    if (!follow_ && c.position != old.props.config->position) position_ = c.position;
  }

  void dispose() override {
    ticker_.reset();
    geometry_.dispose();
  }

  WidgetRef build(BuildContext& context) override;

  engine::Offset position() const { return position_; }

 private:
  /// The anchor is followed only while the panel is open: a closing or removed panel may
  /// outlive the view that anchored it.
  engine::Element* liveAnchor() const {
    const auto& entry = widget().props.entry;
    return entry && entry->isOpen() ? anchorContext_ : nullptr;
  }

  void handleTick() {
    if (!mounted()) return;
    engine::Element* anchor = liveAnchor();
    engine::RenderBox* overlayBox = overlayBoxOf(context());
    if (!anchor || !anchor->mounted() || !overlayBox) return;
    const auto measured = measureAnchor(*anchor, *overlayBox, widget().props.config->anchorAlignment);
    if (!measured) return;
    if (measured->first == position_ && measured->second == anchorSize_) return;
    setState([&] {
      position_ = measured->first;
      anchorSize_ = measured->second;
    });
  }

  struct FoldRoom {
    engine::MediaQueryData media;
    engine::EdgeInsets insets;
  };
  std::optional<FoldRoom> foldRoom(BuildContext& context, const engine::MediaQueryData* windowMedia) const;

  engine::StateTickerProvider tickers_{*this};
  std::unique_ptr<engine::Ticker> ticker_;
  engine::Element* anchorContext_ = nullptr;
  engine::Offset position_{};
  engine::Size anchorSize_{};
  bool follow_ = true;
  engine::ValueNotifier<std::optional<PanelGeometry>> geometry_{std::nullopt};
};

std::unique_ptr<engine::StateBase> PopoverOverlayView::createState() const {
  return std::make_unique<PopoverOverlayViewState>();
}

std::optional<PopoverOverlayViewState::FoldRoom> PopoverOverlayViewState::foldRoom(
    BuildContext& context, const engine::MediaQueryData* windowMedia) const {
  // Content framed as a folding device sees its folds through the media data around the
  // anchor; read them there while the anchor is live.
  engine::Element* anchor = liveAnchor();
  BuildContext& foldContext = anchor && anchor->mounted() ? *anchor : context;
  const CoreFoldLayout layout = FoldScope::of(foldContext);
  engine::RenderBox* overlayBox = overlayBoxOf(context);
  if (layout.segments().size() <= 1 || !overlayBox || !overlayBox->hasSize()) return std::nullopt;
  const engine::MediaQueryData* media = engine::MediaQuery::maybeOf(foldContext);
  if (!media) media = windowMedia;
  if (!media) return std::nullopt;

  const engine::Alignment b = widget().props.config->anchorAlignment;
  const engine::Offset centre = position_ - engine::Offset{anchorSize_.width / 2 * b.x, anchorSize_.height / 2 * b.y};
  engine::RenderBox* viewport = FoldScope::viewportOf(*overlayBox, media->size);
  if (anchor && anchor->mounted()) {
    if (auto* anchorBox = dynamic_cast<engine::RenderBox*>(anchor->findRenderObject()))
      viewport = FoldScope::viewportOf(*anchorBox, media->size);
  }
  auto toViewport = [&](engine::Offset p) {
    return viewport ? overlayBox->localToGlobal(p, nullptr) - viewport->localToGlobal({}, nullptr) : p;
  };
  auto toOverlay = [&](engine::Offset p) {
    return viewport ? viewport->localToGlobal(p, nullptr) - overlayBox->localToGlobal({}, nullptr) : p;
  };
  const engine::Rect segment = FoldSegment::rectAt(foldContext, toViewport(centre));
  const engine::Offset topLeft = toOverlay({segment.left, segment.top});
  const engine::Offset bottomRight = toOverlay({segment.right, segment.bottom});
  const engine::Size overlaySize = overlayBox->size();
  const engine::EdgeInsets insets{std::max(0.0, topLeft.dx), std::max(0.0, topLeft.dy),
                                  std::max(0.0, overlaySize.width - bottomRight.dx),
                                  std::max(0.0, overlaySize.height - bottomRight.dy)};
  FoldRoom room{*media, insets};
  std::erase_if(room.media.displayFeatures,
                [&](const engine::DisplayFeature& f) { return !segment.overlaps(f.bounds); });
  auto reduce = [&](engine::EdgeInsets e) {
    return engine::EdgeInsets{std::max(0.0, e.left - insets.left), std::max(0.0, e.top - insets.top),
                              std::max(0.0, e.right - insets.right), std::max(0.0, e.bottom - insets.bottom)};
  };
  room.media.padding = reduce(room.media.padding);
  room.media.viewPadding = reduce(room.media.viewPadding);
  room.media.viewInsets = reduce(room.media.viewInsets);
  return room;
}

WidgetRef PopoverOverlayViewState::build(BuildContext& context) {
  const PopoverOverlayView::Props& p = widget().props;
  const PanelConfig& c = *p.config;
  const PopoverShowOptions& o = c.options;
  const engine::MediaQueryData* windowMedia = engine::MediaQuery::maybeOf(context);

  const std::optional<FoldRoom> room = foldRoom(context, windowMedia);
  engine::EdgeInsets viewportPadding{};
  if (o.fitViewportHeight) {
    if (room) viewportPadding = room->media.padding;
    else if (windowMedia) viewportPadding = windowMedia->padding;
  }
  engine::EdgeInsets margin = o.margin.value_or(engine::EdgeInsets::all(8));
  if (room) margin = margin + room->media.viewInsets + room->insets;
  else if (windowMedia) margin = margin + windowMedia->viewInsets;

  const ThemeData* theme = o.morph ? Theme::maybeOf(context) : nullptr;
  const bool morphs = theme && theme->overlayMorph();
  const double scale = morphs ? 1.0 : 0.9 + 0.1 * p.fade;

  PopoverLayoutConfig layout{
      .alignment = c.alignment,
      .anchorAlignment = c.anchorAlignment,
      .fitInsets = o.fitViewportHeight ? std::optional<engine::EdgeInsets>(margin + viewportPadding) : std::nullopt,
      .heightConstraint = CorePopoverConstraint::flexible,
      .margin = margin,
      .position = position_,
      .scale = scale,
      .transformAlignment = c.alignment,
      .widthConstraint = o.widthConstraint,
      .allowInvertHorizontal = o.allowInvertHorizontal,
      .allowInvertVertical = o.allowInvertVertical,
      .anchorSize = anchorSize_,
      .offset = o.offset,
  };

  std::optional<engine::Rect> triggerRect;
  if (anchorSize_.width > 0 && anchorSize_.height > 0) {
    const double left = position_.dx - anchorSize_.width / 2 * (c.anchorAlignment.x + 1);
    const double top = position_.dy - anchorSize_.height / 2 * (c.anchorAlignment.y + 1);
    triggerRect = engine::Rect::fromLTWH(left, top, anchorSize_.width, anchorSize_.height);
  }

  WidgetRef panel = SurfaceFadeHost({.animation = std::make_shared<engine::AlwaysStoppedAnimation<double>>(p.fade),
                                     .child = engine::Builder({.builder = c.builder})});
  panel = PopoverMorph({.geometry = &geometry_,
                        .triggerRect = triggerRect,
                        .morph = o.morph,
                        .panelStyle = o.morphPanelStyle,
                        .child = panel});
  PanelGeometryCallback onGeometry;
  if (morphs) onGeometry = [this](const PanelGeometry& g) { geometry_.setValue(g); };
  WidgetRef tree = PopoverLayout(
      {.config = layout, .onFlipResolved = o.onFlipResolved, .onGeometry = std::move(onGeometry), .child = panel});

  engine::MediaQueryData data = room ? room->media : (windowMedia ? *windowMedia : engine::MediaQueryData{});
  data.padding = {};
  data.viewPadding = {};
  data.viewInsets = {};
  data.systemGestureInsets = {};
  tree = engine::MediaQuery({.data = data, .child = tree});
  tree = engine::TapRegion({.enabled = true,
                            .groupId = o.regionGroupId,
                            .onTapOutside = [onTapOutside = p.onTapOutside](const engine::PointerEvent&) {
                              if (onTapOutside) onTapOutside();
                            },
                            .child = tree});
  tree = OverlayHandlerScope({.handler = this, .child = tree});
  return c.themes.wrap(tree);
}

/// The panel entry's content, on insertion and on every change of the closing flag.
WidgetRef buildPanelEntry(const std::shared_ptr<OverlayPopoverEntry>& entry,
                          const std::shared_ptr<const PanelConfig>& config,
                          const std::shared_ptr<engine::ValueNotifier<bool>>& isClosed,
                          const std::shared_ptr<engine::FocusScopeNode>& modalScope,
                          const std::shared_ptr<engine::FocusScopeNode>& ownScope) {
  const bool closed = isClosed->value();
  if (!entry->built && closed) {
    entry->scheduler().addPostFrameCallback([entry] {
      if (!entry->animation().isCompleted()) entry->finish();
    });
    return engine::SizedBox::shrink();
  }
  entry->built = true;
  const PopoverShowOptions& o = config->options;
  auto dismiss = [entry] { entry->requestClose(); };

  static const engine::CurveRef exitCurve = std::make_shared<engine::Interval>(0.0, 2.0 / 3.0);
  WidgetRef fade = engine::TweenAnimationBuilder<double>(
      {.key = engine::ValueKey("kuvo-popover-fade"),
       .value = closed ? 0.0 : 1.0,
       .initialValue = 0.0,
       .duration = closed ? config->dismissDuration : config->showDuration,
       .curve = closed ? exitCurve : engine::Curves::linear,
       .builder = [entry, config, modal = o.modal](BuildContext&, const double& value, const WidgetRef&) -> WidgetRef {
         return PopoverOverlayView({.config = config,
                                    .entry = entry,
                                    .fade = value,
                                    .onTapOutside = [entry, modal] {
                                      // A modal panel leaves outside taps to its barrier.
                                      if (!modal && entry->isOpen()) entry->requestClose();
                                    }});
       },
       .onEnd = [entry, isClosed](const double&) {
         if (!isClosed->value()) return;
         engine::Scheduler& scheduler = entry->scheduler();
         const auto phase = scheduler.phase();
         // Under a zero duration the run ends inside the build; leave the tree alone then.
         if (phase == engine::SchedulerPhase::drawing || phase == engine::SchedulerPhase::persistentCallbacks) {
           scheduler.addPostFrameCallback([entry] {
             if (!entry->animation().isCompleted()) entry->finish();
           });
         } else if (!entry->animation().isCompleted()) {
           entry->finish();
         }
       }});

  WidgetRef tree = engine::FocusScope({.node = o.modal ? modalScope.get() : ownScope.get(),
                                       .autofocus = o.dismissBackdropFocus,
                                       .canRequestFocus = !closed,
                                       .child = fade});
  if (o.modal && o.consumeOutsideTaps) {
    tree = engine::Builder({.builder = [tree, dismiss](BuildContext& context) -> WidgetRef {
      return engine::Semantics(
          {.properties = {.label = std::string(KuvoLocalizations::of(context).dismissLabel())},
           .actions = {{engine::SemanticsAction::dismiss, dismiss}, {engine::SemanticsAction::tap, dismiss}},
           .container = true,
           .explicitChildNodes = true,
           .child = tree});
    }});
    tree = engine::Shortcuts(
        {.shortcuts = {{engine::SingleActivator{.trigger = engine::LogicalKeyboardKey::escape},
                        engine::intent<engine::DismissIntent>()}},
         .debugLabel = "kuvo-popover-dismiss",
         .child = tree});
    tree = engine::Actions(
        {.actions = {engine::makeAction<engine::DismissIntent>([dismiss](const engine::DismissIntent&) { dismiss(); })},
         .child = tree});
  }
  return tree;
}

}  // namespace popover_overlay_detail

PopoverEntryHandle PopoverOverlayHandler::show(engine::Alignment alignment, PanelBuilder builder,
                                              engine::BuildContext& context, PopoverShowOptions options) {
  using namespace popover_overlay_detail;
  if (!engine::Directionality::maybeOf(context))
    throw platform::StateError("NO_DIRECTIONALITY", "a popover's anchor needs a text direction above it");
  const engine::Alignment anchorAlignment =
      options.anchorAlignment.value_or(engine::Alignment{-alignment.x, -alignment.y});

  engine::OverlayState& overlay = engine::Overlay::of(context, /*rootOverlay=*/true);
  auto* overlayBox = dynamic_cast<engine::RenderBox*>(overlay.context().findRenderObject());
  if (!overlayBox) throw platform::StateError("NO_OVERLAY_BOX", "the root overlay has no render box");
  const auto measured = measureAnchor(context, *overlayBox, anchorAlignment);
  if (!measured) throw platform::StateError("ANCHOR_NOT_LAID_OUT", "a popover's anchor must be laid out");

  auto config = std::make_shared<PanelConfig>();
  config->alignment = alignment;
  config->anchorAlignment = anchorAlignment;
  config->builder = std::move(builder);
  config->anchorContext = &context;
  config->position = measured->first;
  config->anchorSize = measured->second;
  config->themes = engine::CapturedThemes::capture(context, &overlay.context());
  config->showDuration = options.showDuration.value_or(std::chrono::milliseconds(150));
  config->dismissDuration = options.dismissDuration.value_or(std::chrono::milliseconds(100));
  config->options = std::move(options);
  const PopoverShowOptions& o = config->options;

  engine::Scheduler& scheduler = context.binding().scheduler();
  auto entry = std::make_shared<OverlayPopoverEntry>(scheduler);
  entry->setSelf(entry);
  // A panel that takes the keyboard (not a tooltip) closes on Escape.
  if (o.dismissBackdropFocus) entry->watchEscape(context.binding().focusManager());
  auto isClosed = std::make_shared<engine::ValueNotifier<bool>>(false);
  auto dismiss = [weak = std::weak_ptr<OverlayPopoverEntry>(entry)] {
    if (auto e = weak.lock()) e->requestClose();
  };

  std::shared_ptr<engine::FocusScopeNode> modalScope;
  engine::OverlayEntryRef barrier;
  if (o.modal) {
    modalScope = std::make_shared<engine::FocusScopeNode>("kuvo-modal-overlay");
    WidgetRef cover;
    if (o.consumeOutsideTaps) {
      // Its tap recognizer sees the pointer first and wins the tap, so taps below do not
      // fire; their raw pointer listeners still see the events.
      cover = engine::GestureDetector({.onTap = dismiss,
                                       .behavior = engine::HitTestBehavior::translucent,
                                       .excludeFromSemantics = true,
                                       .child = engine::SizedBox::expand()});
    } else {
      cover = engine::Listener({.onPointerDown = [dismiss](const engine::PointerEvent&) { dismiss(); },
                                .behavior = engine::HitTestBehavior::translucent,
                                .child = engine::SizedBox::expand()});
    }
    barrier = std::make_shared<engine::OverlayEntry>([cover](BuildContext&) -> WidgetRef {
      return engine::BlockSemantics({.child = engine::ExcludeSemantics({.child = cover})});
    });
  }
  auto ownScope = o.modal ? nullptr : std::make_shared<engine::FocusScopeNode>("kuvo-popover");
  auto panel = std::make_shared<engine::OverlayEntry>(
      [entry, config, isClosed, modalScope, ownScope](BuildContext&) -> WidgetRef {
        return engine::RepaintBoundary({.child = engine::ListenableBuilder(
                                            {.listenable = isClosed.get(),
                                             .builder = [entry, config, isClosed, modalScope, ownScope](
                                                            BuildContext&, const WidgetRef&) {
                                               return buildPanelEntry(entry, config, isClosed, modalScope, ownScope);
                                             }})});
      });
  entry->initialize(panel, isClosed, barrier, modalScope);
  if (barrier) overlay.insert(barrier);
  overlay.insert(panel);
  if (modalScope) {
    scheduler.addPostFrameCallback([weak = std::weak_ptr<engine::FocusScopeNode>(modalScope)] {
      if (auto scope = weak.lock(); scope && scope->context()) scope->requestFocus();
    });
  }
  return PopoverEntryHandle(entry);
}

}  // namespace tarvik::kit
