#include "app/design/components/components/infra/drag_overlay.hpp"

#include "app/design/components/components/infra/drag_scope.hpp"

#include "engine/overlays/layer_link.hpp"
#include "engine/overlays/overlay.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

namespace tarvik::kit {

namespace drag_overlay_detail {

class DragOverlayState final : public engine::State<DragOverlay> {
 public:
  void didChangeDependencies() override {
    controller_ = DragScope::maybeOf(context());
    scheduleSync();
  }

  void dispose() override {
    if (entry_) entry_->remove();
    entry_.reset();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    controller_ = DragScope::maybeOf(context);
    scheduleSync();
    return engine::SizedBox({.width = 0, .height = 0});
  }

 private:
  /// One sync after the frame, however many state changes the frame saw.
  void scheduleSync() {
    if (syncScheduled_) return;
    syncScheduled_ = true;
    context().binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
      DragOverlayState* self = weak.get();
      if (!self) return;
      self->syncScheduled_ = false;
      if (self->mounted()) self->syncEntry();
    });
  }

  void syncEntry() {
    const bool shouldShow = controller_ && std::holds_alternative<CoreDragging>(controller_->state());
    if (!shouldShow) {
      if (entry_) entry_->remove();
      entry_.reset();
      return;
    }
    if (entry_) {
      entry_->markNeedsBuild();
      return;
    }
    engine::OverlayState* overlay = engine::Overlay::maybeOf(context());
    if (!overlay) return;
    entry_ = std::make_shared<engine::OverlayEntry>([weak = weak_.weak()](engine::BuildContext& c) -> engine::WidgetRef {
      if (DragOverlayState* self = weak.get()) return self->buildProxy(c);
      return engine::SizedBox({.width = 0, .height = 0});
    });
    overlay->insert(entry_);
  }

  engine::WidgetRef buildProxy(engine::BuildContext& overlayContext) {
    const std::optional<CoreDragSession> session = controller_ ? controller_->session() : std::nullopt;
    engine::LayerLink* link = mounted() ? DragScope::layerLinkOf(context()) : nullptr;
    const CoreDragRectMap rects = controller_ ? controller_->registry().itemRects() : CoreDragRectMap{};
    const CoreDragRect* rect = session ? rects.find(session->activeId) : nullptr;
    if (!session || !link || !rect || !widget().props.builder) return engine::SizedBox({.width = 0, .height = 0});
    const CoreDragOffset travel = session->transform();
    return engine::Positioned(
        {.left = 0,
         .top = 0,
         .child = engine::CompositedTransformFollower(
             {.link = link,
              .showWhenUnlinked = false,
              .offset = {rect->left + travel.dx, rect->top + travel.dy},
              .child = engine::IgnorePointer({.child = widget().props.builder(overlayContext, *session)})})});
  }

  DragScopeController* controller_ = nullptr;
  engine::OverlayEntryRef entry_;
  bool syncScheduled_ = false;
  platform::WeakPtrFactory<DragOverlayState> weak_{this};
};

}  // namespace drag_overlay_detail

std::unique_ptr<engine::StateBase> DragOverlay::createState() const {
  return std::make_unique<drag_overlay_detail::DragOverlayState>();
}

}  // namespace tarvik::kit
