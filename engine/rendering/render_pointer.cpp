#include "engine/rendering/render_pointer.hpp"

namespace tarvik::engine {

bool RenderProxyBoxWithHitTestBehavior::hitTest(BoxHitTestResult& result, Offset position) {
  if (!Size{size()}.contains(position)) return false;
  const bool hit = hitTestChildren(result, position) || hitTestSelf(position);
  if (hit || behavior_ == HitTestBehavior::translucent) result.add(this);
  return hit;
}

void RenderPointerListener::handleEvent(const PointerEvent& event, const HitTestEntry& entry) {
  (void)entry;
  const std::function<void(const PointerEvent&)>* cb = nullptr;
  switch (event.kind) {
    case PointerEventKind::down: cb = &onPointerDown; break;
    case PointerEventKind::move: cb = &onPointerMove; break;
    case PointerEventKind::up: cb = &onPointerUp; break;
    case PointerEventKind::cancel: cb = &onPointerCancel; break;
    case PointerEventKind::hover: cb = &onPointerHover; break;
    case PointerEventKind::scroll: cb = &onPointerSignal; break;
    case PointerEventKind::panZoomStart: cb = &onPointerPanZoomStart; break;
    case PointerEventKind::panZoomUpdate: cb = &onPointerPanZoomUpdate; break;
    case PointerEventKind::panZoomEnd: cb = &onPointerPanZoomEnd; break;
    default: break;
  }
  if (cb && *cb) (*cb)(event);
}

void RenderMouseRegion::handleEvent(const PointerEvent& event, const HitTestEntry& entry) {
  (void)entry;
  if (event.kind == PointerEventKind::hover && onHover) onHover(event);
}

RenderTapRegion::~RenderTapRegion() { registerWith(nullptr); }

void RenderTapRegion::registerWith(GestureBinding* binding) {
  if (registeredWith == binding) return;
  if (registeredWith) registeredWith->removeTapRegion(this);
  registeredWith = binding;
  if (registeredWith) registeredWith->addTapRegion(this, weakTarget());
}

}  // namespace tarvik::engine
