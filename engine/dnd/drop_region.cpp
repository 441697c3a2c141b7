#include "engine/dnd/drop_region.hpp"

#include "engine/rendering/render_pointer.hpp"
#include "engine/services/platform_dispatcher.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

namespace tarvik::engine {

namespace {

class DropRegionStateImpl;

class RenderDropRegion final : public RenderProxyBoxWithHitTestBehavior {
 public:
  RenderDropRegion() : RenderProxyBoxWithHitTestBehavior(HitTestBehavior::opaque) {}
  DropRegionStateImpl* owner = nullptr;
};

class RegionMarker final : public SingleChildRenderObjectWidget {
 public:
  RegionMarker(DropRegionStateImpl* owner, WidgetRef child) : owner_(owner), child_(std::move(child)) {}
  const WidgetRef& child() const override { return child_; }
  std::unique_ptr<RenderObject> createRenderObject(BuildContext& c) const override {
    auto r = std::make_unique<RenderDropRegion>();
    updateRenderObject(c, *r);
    return r;
  }
  void updateRenderObject(BuildContext& c, RenderObject& r) const override {
    static_cast<RenderDropRegion&>(r).owner = owner_;
    ExternalDropManager::of(c.binding());
  }

 private:
  DropRegionStateImpl* owner_;
  WidgetRef child_;
};

class DropRegionStateImpl final : public State<DropRegion> {
 public:
  platform::WeakPtr<DropRegionStateImpl> alive() const { return weak_.weak(); }
  void dispose() override { weak_.invalidate(); }
  WidgetRef build(BuildContext&) override { return RegionMarker(this, widget().props.child); }
  const DropRegion::Props& props() const { return widget().props; }

 private:
  platform::WeakPtrFactory<DropRegionStateImpl> weak_{this};
};

}  // namespace

struct ExternalDropManager::Impl {
  WidgetsBinding& binding;
  DropRegionStateImpl* current = nullptr;
  platform::WeakPtr<DropRegionStateImpl> currentAlive;
  std::vector<DropItem> items;
  bool dragging = false;

  struct Hit {
    DropRegionStateImpl* region = nullptr;
    platform::WeakPtr<DropRegionStateImpl> alive;
    Offset local{};
  };
  Hit regionAt(Offset position) {
    const HitTestResult result = binding.renderView().hitTestAt(position);
    for (const auto& e : result.path()) {
      if (auto* r = dynamic_cast<RenderDropRegion*>(e.target()); r && r->owner)
        return {r->owner, r->owner->alive(), e.transform().transformPoint(position)};
    }
    return {};
  }
  DropRegionEvent eventFor(const Hit& hit, Offset global) const { return {items, hit.local, global}; }
  void leaveCurrent(Offset global) {
    if (current && currentAlive && current->props().onDropLeave)
      current->props().onDropLeave({items, {}, global});
    current = nullptr;
    currentAlive = {};
  }
  DropOperation offer(const Hit& hit, Offset global) {
    if (!hit.region) return DropOperation::none;
    const auto& p = hit.region->props();
    return p.onDropOver ? p.onDropOver(eventFor(hit, global)) : DropOperation::copy;
  }
};

ExternalDropManager::ExternalDropManager(WidgetsBinding& binding) : impl_(std::make_unique<Impl>(Impl{binding, nullptr, {}, {}, false})) {
  binding.platformDispatcher().onDropEvent = [this](const DropEvent& e) { return handleDropEvent(e); };
}

ExternalDropManager::~ExternalDropManager() {
  impl_->binding.platformDispatcher().onDropEvent = nullptr;
}

ExternalDropManager& ExternalDropManager::of(WidgetsBinding& binding) {
  return binding.extension<ExternalDropManager>(binding);
}

DropOperation ExternalDropManager::handleDropEvent(const DropEvent& event) {
  Impl& m = *impl_;
  if (!event.items.empty() || event.kind == DropEvent::Kind::enter) m.items = event.items;
  if (event.kind == DropEvent::Kind::leave) {
    m.leaveCurrent(event.position);
    m.dragging = false;
    m.items.clear();
    return DropOperation::none;
  }
  m.dragging = true;
  const Impl::Hit hit = m.regionAt(event.position);
  if (m.current != hit.region || !m.currentAlive) {
    m.leaveCurrent(event.position);
    if (hit.region) {
      m.current = hit.region;
      m.currentAlive = hit.alive;
      if (hit.region->props().onDropEnter) hit.region->props().onDropEnter(m.eventFor(hit, event.position));
    }
  }
  if (event.kind != DropEvent::Kind::drop) return m.offer(hit, event.position);
  // The drop: the region under the pointer takes it when it offers an operation.
  const DropOperation op = m.offer(hit, event.position);
  if (hit.region && hit.alive) {
    const DropRegionEvent e = m.eventFor(hit, event.position);
    if (op != DropOperation::none && hit.region->props().onPerformDrop)
      hit.region->props().onPerformDrop(e);
    else if (hit.region->props().onDropLeave)
      hit.region->props().onDropLeave(e);
  }
  m.current = nullptr;
  m.currentAlive = {};
  m.dragging = false;
  m.items.clear();
  return op;
}

std::unique_ptr<StateBase> DropRegion::createState() const { return std::make_unique<DropRegionStateImpl>(); }

}  // namespace tarvik::engine
