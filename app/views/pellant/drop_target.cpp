#include "app/views/pellant/drop_target.hpp"

#include "app/views/pellant/pellant_dispatcher.hpp"

#include "engine/rendering/render_pointer.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

namespace tarvik::pellant {

/// The box that carries its target through hit testing: hit anywhere inside, without
/// hiding what lies behind.
class RenderDropTargetMarker final : public engine::RenderProxyBoxWithHitTestBehavior {
 public:
  RenderDropTargetMarker() : RenderProxyBoxWithHitTestBehavior(engine::HitTestBehavior::translucent) {}
  DropTargetNode* target = nullptr;
};

namespace {

class DropTargetMarker final : public engine::SingleChildRenderObjectWidget {
 public:
  DropTargetMarker(DropTargetNode* target, engine::WidgetRef child) : target_(target), child_(std::move(child)) {}
  const engine::WidgetRef& child() const override { return child_; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext& c) const override {
    auto r = std::make_unique<RenderDropTargetMarker>();
    updateRenderObject(c, *r);
    return r;
  }
  void updateRenderObject(engine::BuildContext&, engine::RenderObject& r) const override {
    static_cast<RenderDropTargetMarker&>(r).target = target_;
  }

 private:
  DropTargetNode* target_;
  engine::WidgetRef child_;
};

class DropTargetState final : public engine::State<DropTarget>, public DropTargetNode {
 public:
  void initState() override { PellantDispatcher::instance().registerTarget(*this); }
  void dispose() override {
    weak_.invalidate();
    PellantDispatcher::instance().unregisterTarget(*this);
  }
  void didChangeDependencies() override {
    const bool was = enabled_;
    enabled_ = engine::TickerMode::of(context());
    view_ = &context().binding();
    if (was && !enabled_) {
      // Hidden while hovered: the exit waits for the end of this frame, so a target that is
      // shown again within it hears nothing.
      context().binding().scheduler().addPostFrameCallback([alive = weak_.weak()] {
        if (!alive) return;
        DropTargetState& self = *alive;
        if (!self.mounted() || !self.enabled_) PellantDispatcher::instance().notifyTargetDisabled(self);
      });
    }
  }
  engine::WidgetRef build(engine::BuildContext&) override { return DropTargetMarker(this, widget().props.child); }

  bool isMounted() const override { return mounted(); }
  bool enabled() const override { return enabled_; }
  engine::RenderBox* box() const override {
    if (!mounted()) return nullptr;
    auto* r = dynamic_cast<engine::RenderBox*>(context().findRenderObject());
    return r && r->attached() && r->hasSize() ? r : nullptr;
  }
  engine::WidgetsBinding* view() const override { return view_; }
  const DropTarget::Props& props() const override { return widget().props; }

 private:
  bool enabled_ = true;
  engine::WidgetsBinding* view_ = nullptr;
  platform::WeakPtrFactory<DropTargetState> weak_{this};
};

}  // namespace

std::unique_ptr<engine::StateBase> DropTarget::createState() const { return std::make_unique<DropTargetState>(); }

DropTargetNode* dropTargetOfHitEntry(engine::HitTestTarget* entry) {
  auto* marker = dynamic_cast<RenderDropTargetMarker*>(entry);
  return marker ? marker->target : nullptr;
}

}  // namespace tarvik::pellant
