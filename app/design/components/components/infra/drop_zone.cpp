#include "app/design/components/components/infra/drop_zone.hpp"

#include "app/design/components/components/infra/drag_scope.hpp"

#include "engine/rendering/render_box.hpp"
#include "engine/scheduler/scheduler.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

namespace tarvik::kit {

namespace drop_zone_detail {

class DropZoneState final : public engine::State<DropZone> {
 public:
  void didChangeDependencies() override {
    DragScopeController* found = DragScope::maybeOf(context());
    if (found != controller_) {
      if (controller_) controller_->registry().unregisterDropZone(widget().props.id);
      controller_ = found;
    }
    syncRegistration();
  }

  void didUpdateWidget(const DropZone& old) override {
    if (!(old.props.id == widget().props.id) && controller_) controller_->registry().unregisterDropZone(old.props.id);
    syncRegistration();
  }

  void dispose() override {
    if (controller_) controller_->registry().unregisterDropZone(widget().props.id);
    controller_ = nullptr;
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    DragScopeController* controller = DragScope::maybeOf(context);
    const CoreDropZoneDetails details = controller ? controller->detailsForZone(widget().props.id) : CoreDropZoneDetails{};
    scheduleMeasurement();
    const DropZone::Props& p = widget().props;
    engine::WidgetRef content = p.builder ? p.builder(context, details, p.child) : p.child;
    return engine::Semantics({.container = true, .child = engine::KeyedSubtree({.key = contentKey_, .child = content})});
  }

 private:
  void syncRegistration() {
    if (!controller_) return;
    controller_->registry().registerDropZone(widget().props.id, widget().props.data, this);
    scheduleMeasurement();
  }

  void scheduleMeasurement() {
    if (measureScheduled_) return;
    measureScheduled_ = true;
    context().binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
      if (DropZoneState* self = weak.get()) self->measure();
    });
  }

  void measure() {
    measureScheduled_ = false;
    if (!mounted() || !controller_) return;
    engine::Element* content = contentKey_.currentContext();
    const std::optional<CoreDragRect> rect =
        rectInScope(content ? dynamic_cast<engine::RenderBox*>(content->findRenderObject()) : nullptr,
                    DragScope::renderBoxOf(context()));
    if (rect) controller_->registry().measureDropZone(widget().props.id, *rect);
  }

  engine::GlobalKey contentKey_{"DropZone"};
  DragScopeController* controller_ = nullptr;
  bool measureScheduled_ = false;
  platform::WeakPtrFactory<DropZoneState> weak_{this};
};

}  // namespace drop_zone_detail

std::unique_ptr<engine::StateBase> DropZone::createState() const {
  return std::make_unique<drop_zone_detail::DropZoneState>();
}

}  // namespace tarvik::kit
