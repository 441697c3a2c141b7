#include "app/design/components/components/infra/drag_scope.hpp"

#include "app/design/components/util/kuvo_localizations.hpp"

#include "engine/overlays/layer_link.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/rendering/render_semantics.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/scheduler/ticker.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/base/errors.hpp"

#include <algorithm>
#include <string>

namespace tarvik::kit {

namespace drag_scope_detail {

/// What the scope publishes to its subtree. Dependants rebuild when the controller
/// changes or the drag state changes by value.
class DragScopeMarker final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    DragScopeController* controller = nullptr;
    engine::BuildContext* scopeContext = nullptr;
    engine::LayerLink* link = nullptr;
    CoreDragState state{};
    engine::WidgetRef child{};
  };
  explicit DragScopeMarker(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& old) const override {
    const auto& o = static_cast<const DragScopeMarker&>(old).props;
    return o.controller != props.controller || !(o.state == props.state);
  }
  Props props;
};

std::string_view announcementText(const KuvoLocalizations& texts, CoreDragAnnouncement announcement) {
  switch (announcement) {
    case CoreDragAnnouncement::pickedUp: return texts.dragAnnouncePickedUp();
    case CoreDragAnnouncement::enteredTarget: return texts.dragAnnounceEnteredTarget();
    case CoreDragAnnouncement::dropped: return texts.dragAnnounceDropped();
    case CoreDragAnnouncement::cancelled: return texts.dragAnnounceCancelled();
  }
  return {};
}

class DragScopeState;

/// The announcer a scope view gives its controller; it remembers which view set it.
struct ScopeAnnouncer {
  platform::WeakPtr<DragScopeState> scope;
  void operator()(CoreDragAnnouncement announcement) const;
};

class DragScopeState final : public engine::State<DragScope> {
 public:
  void initState() override { attach(*widget().props.controller); }

  void didUpdateWidget(const DragScope& old) override {
    (void)old;
    if (widget().props.controller == controller_) return;
    subscription_.cancel();
    attach(*widget().props.controller);
  }

  void didChangeDependencies() override { scrollable_ = engine::Scrollable::maybeOf(context()); }

  void deactivate() override { active_ = false; }
  void activate() override { active_ = true; }

  void dispose() override {
    ticker_.reset();
    // A newer scope view may show the same controller already (a scope moved to another
    // place in the tree is mounted before the old one goes): leave its announcer alone.
    const auto* announcer = controller_ ? controller_->announcer.target<ScopeAnnouncer>() : nullptr;
    if (announcer && announcer->scope.get() == this) {
      controller_->announcer = nullptr;
      controller_->frameScheduler = nullptr;
    }
    subscription_.cancel();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    scheduleContainerMeasurement();
    return DragScopeMarker({.controller = controller_,
                            .scopeContext = &context,
                            .link = &link_,
                            .state = controller_->state(),
                            .child = engine::CompositedTransformTarget({.link = &link_, .child = widget().props.child})});
  }

 private:
  void attach(DragScopeController& controller) {
    controller_ = &controller;
    controller.announcer = ScopeAnnouncer{weak_.weak()};
    controller.frameScheduler = &context().binding().scheduler();
    subscription_ = controller.addListener([this] { handleRuntimeChanged(); });
  }

  void handleRuntimeChanged() {
    if (!mounted()) return;
    syncAutoScroll();
    setState();
  }

  friend struct ScopeAnnouncer;
  void announce(CoreDragAnnouncement announcement) {
    if (!active_ || !mounted()) return;
    const std::string_view text = announcementText(KuvoLocalizations::of(context()), announcement);
    const auto* media = context().getInheritedWidgetOfExactType<engine::MediaQuery>();
    if (!media || !media->props.data.supportsAnnounce) return;
    context().binding().semanticsOwner().announce(std::string(text), engine::Directionality::of(context()));
  }

  void scheduleContainerMeasurement() {
    if (measureScheduled_) return;
    measureScheduled_ = true;
    context().binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
      if (DragScopeState* self = weak.get()) self->measureContainer();
    });
  }

  void measureContainer() {
    measureScheduled_ = false;
    if (!mounted() || !controller_) return;
    auto* box = dynamic_cast<engine::RenderBox*>(context().findRenderObject());
    if (!box || !box->hasSize()) return;
    controller_->registry().setContainerRect(CoreDragRect{0, 0, box->size().width, box->size().height});
  }

  void syncAutoScroll() {
    const bool shouldRun = std::holds_alternative<CoreDragging>(controller_->state()) && scrollable_ != nullptr;
    const bool running = ticker_ && ticker_->isTicking();
    if (shouldRun == running) return;
    if (shouldRun) {
      lastFrame_ = platform::Duration::zero();
      if (!ticker_) {
        ticker_ = std::make_unique<engine::Ticker>(context().binding().scheduler(),
                                                   [this](platform::Duration elapsed) { autoScrollTick(elapsed); });
      }
      ticker_->start();
    } else {
      ticker_->stop();
    }
  }

  /// The enclosing scrollable's viewport in scope coordinates.
  std::optional<CoreDragRect> viewportRect() {
    return rectInScope(scrollable_ ? scrollable_->viewport() : nullptr,
                       dynamic_cast<engine::RenderBox*>(context().findRenderObject()));
  }

  void autoScrollTick(platform::Duration elapsed) {
    const platform::Duration delta = elapsed - lastFrame_;
    lastFrame_ = elapsed;
    if (delta <= platform::Duration::zero()) return;
    const std::optional<CoreDragSession> session = controller_->session();
    if (!session || !scrollable_) return;
    const std::optional<CoreDragRect> viewport = viewportRect();
    if (!viewport) return;
    engine::ScrollPosition& position = scrollable_->position();
    const CoreDragScrollIntent intent = CoreDragAutoScroll::resolve(*viewport, session->pointer, controller_->autoScroll);
    if (intent.vx == 0 && intent.vy == 0) return;
    const CoreDragOffset distance =
        intent.distanceOver(std::chrono::duration_cast<CoreDragDuration>(delta));
    const bool vertical = position.axis() == engine::Axis::vertical;
    const double before = position.pixels();
    const double target = std::clamp(before + (vertical ? distance.dy : distance.dx), position.minScrollExtent(),
                                     position.maxScrollExtent());
    position.jumpTo(target);
    const double moved = position.pixels() - before;
    if (moved == 0) return;
    // The content moved under a pointer that stayed put: the drag follows the content.
    controller_->runtime().pointerMove(vertical ? session->pointer.translate(0, moved)
                                                : session->pointer.translate(moved, 0));
  }

  DragScopeController* controller_ = nullptr;
  engine::Subscription subscription_;
  engine::ScrollableState* scrollable_ = nullptr;
  engine::LayerLink link_;
  std::unique_ptr<engine::Ticker> ticker_;
  platform::Duration lastFrame_{};
  bool active_ = true;
  bool measureScheduled_ = false;
  platform::WeakPtrFactory<DragScopeState> weak_{this};
};

void ScopeAnnouncer::operator()(CoreDragAnnouncement announcement) const {
  if (DragScopeState* state = scope.get()) state->announce(announcement);
}

const DragScopeMarker* markerOf(engine::BuildContext& context) {
  return context.getInheritedWidgetOfExactType<DragScopeMarker>();
}

}  // namespace drag_scope_detail

using drag_scope_detail::DragScopeMarker;

DragScopeController::DragScopeController()
    : registry_(CoreDragDiagnosticsConfig::silent()),
      runtime_(registry_, CoreDragCallbacks{
                              .onStart =
                                  [this](const CoreDragStartEvent& e) {
                                    announce(CoreDragAnnouncement::pickedUp);
                                    if (auto* c = callbacksFor(e.session); c && c->onDragStart) c->onDragStart(e);
                                  },
                              .onMove =
                                  [this](const CoreDragMoveEvent& e) {
                                    if (auto* c = callbacksFor(e.session); c && c->onDragMove) c->onDragMove(e);
                                  },
                              .onOver =
                                  [this](const CoreDragOverEvent& e) {
                                    const auto a = CoreDragAnnouncements::overChanged(lastOverId_, e.overId);
                                    lastOverId_ = e.overId;
                                    if (a) announce(*a);
                                  },
                              .onEnd =
                                  [this](const CoreDragEndEvent& e) {
                                    lastOverId_.reset();
                                    announce(CoreDragAnnouncement::dropped);
                                    if (auto* c = callbacksFor(e.session); c && c->onDragEnd) c->onDragEnd(e);
                                  },
                              .onCancel =
                                  [this](const CoreDragCancelEvent& e) {
                                    lastOverId_.reset();
                                    announce(CoreDragAnnouncement::cancelled);
                                    if (auto* c = callbacksFor(e.session); c && c->onDragCancel) c->onDragCancel(e);
                                  },
                              .onStateChanged = [this] { handleStateChanged(); },
                          }) {}

DragScopeController::~DragScopeController() {
  if (!disposed()) dispose();
}

void DragScopeController::registerItem(const CoreDragId& id, DragItemCallbacks callbacks, std::any data, Owner owner) {
  owners_ = owners_.with(id, owner);
  registry_.registerItem(id, std::move(data), owner);
  callbacks_ = callbacks_.with(id, std::move(callbacks));
}

void DragScopeController::unregisterItem(const CoreDragId& id, Owner owner) {
  const Owner* current = owners_.find(id);
  if (!current || *current != owner) return;
  owners_ = owners_.without(id);
  runtime_.handleItemRemoved(id);
  registry_.unregisterItem(id);
  callbacks_ = callbacks_.without(id);
}

CoreDropZoneDetails DragScopeController::detailsForZone(const CoreDragId& zoneId) const {
  const auto* dragging = std::get_if<CoreDragging>(&state());
  if (!dragging) return {};
  return {.session = dragging->session, .isOver = dragging->overId == zoneId};
}

std::optional<CoreDragSession> DragScopeController::session() const {
  if (const auto* dragging = std::get_if<CoreDragging>(&state())) return dragging->session;
  return std::nullopt;
}

std::optional<CoreDragId> DragScopeController::overId() const {
  if (const auto* dragging = std::get_if<CoreDragging>(&state())) return dragging->overId;
  return std::nullopt;
}

void DragScopeController::dispose() {
  runtime_.cancel();
  registry_.clear();
  callbacks_ = {};
  owners_ = {};
  announcer = nullptr;
  frameScheduler = nullptr;
  ChangeNotifier::dispose();
}

void DragScopeController::announce(CoreDragAnnouncement announcement) const {
  if (announcer) announcer(announcement);
}

const DragItemCallbacks* DragScopeController::callbacksFor(const CoreDragSession& session) const {
  return callbacks_.find(session.activeId);
}

void DragScopeController::handleStateChanged() {
  if (disposed()) return;
  const engine::SchedulerPhase phase = frameScheduler ? frameScheduler->phase() : engine::SchedulerPhase::idle;
  if (phase == engine::SchedulerPhase::idle || phase == engine::SchedulerPhase::postFrameCallbacks) {
    notifyListeners();
    return;
  }
  frameScheduler->addPostFrameCallback([weak = weak_.weak()] {
    DragScopeController* self = weak.get();
    if (self && !self->disposed() && self->hasListeners()) self->notifyListeners();
  });
}

std::optional<CoreDragRect> rectInScope(const engine::RenderBox* box, const engine::RenderBox* scope) {
  if (!box || !scope || !box->attached() || !scope->attached() || !box->hasSize() || !scope->hasSize())
    return std::nullopt;
  const engine::Offset origin = scope->globalToLocal(box->localToGlobal({0, 0}));
  return CoreDragRect{origin.dx, origin.dy, box->size().width, box->size().height};
}

DragScope::DragScope(Props p) : StatefulWidget(p.key), props(std::move(p)) {
  if (!props.controller) throw platform::ArgumentError("controller", "a drag scope needs a controller");
}

std::unique_ptr<engine::StateBase> DragScope::createState() const {
  return std::make_unique<drag_scope_detail::DragScopeState>();
}

DragScopeController* DragScope::maybeOf(engine::BuildContext& context) {
  const auto* marker = context.dependOnInheritedWidgetOfExactType<DragScopeMarker>();
  return marker ? marker->props.controller : nullptr;
}

engine::RenderBox* DragScope::renderBoxOf(engine::BuildContext& context) {
  const DragScopeMarker* marker = drag_scope_detail::markerOf(context);
  if (!marker || !marker->props.scopeContext) return nullptr;
  return dynamic_cast<engine::RenderBox*>(marker->props.scopeContext->findRenderObject());
}

engine::LayerLink* DragScope::layerLinkOf(engine::BuildContext& context) {
  const DragScopeMarker* marker = drag_scope_detail::markerOf(context);
  return marker ? marker->props.link : nullptr;
}

}  // namespace tarvik::kit
