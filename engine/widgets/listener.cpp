#include "engine/widgets/listener.hpp"

#include "engine/widgets/widgets_binding.hpp"

namespace tarvik::engine {

std::unique_ptr<RenderObject> Listener::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderPointerListener>(props.behavior);
  updateRenderObject(context, *r);
  return r;
}

void Listener::updateRenderObject(BuildContext& context, RenderObject& ro) const {
  (void)context;
  auto& r = static_cast<RenderPointerListener&>(ro);
  r.setBehavior(props.behavior);
  r.onPointerDown = props.onPointerDown;
  r.onPointerMove = props.onPointerMove;
  r.onPointerUp = props.onPointerUp;
  r.onPointerCancel = props.onPointerCancel;
  r.onPointerHover = props.onPointerHover;
  r.onPointerSignal = props.onPointerSignal;
  r.onPointerPanZoomStart = props.onPointerPanZoomStart;
  r.onPointerPanZoomUpdate = props.onPointerPanZoomUpdate;
  r.onPointerPanZoomEnd = props.onPointerPanZoomEnd;
}

std::unique_ptr<RenderObject> MouseRegion::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderMouseRegion>();
  updateRenderObject(context, *r);
  return r;
}

void MouseRegion::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderMouseRegion&>(ro);
  r.setBehavior(props.hitTestBehavior.value_or(props.opaque ? HitTestBehavior::opaque : HitTestBehavior::translucent));
  r.onEnter = props.onEnter;
  r.onExit = props.onExit;
  r.onHover = props.onHover;
  // A new cursor shows after the next frame, when hover is checked again.
  r.cursor_ = props.cursor;
}

std::unique_ptr<RenderObject> TapRegion::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderTapRegion>();
  updateRenderObject(context, *r);
  return r;
}

void TapRegion::updateRenderObject(BuildContext& context, RenderObject& ro) const {
  auto& r = static_cast<RenderTapRegion&>(ro);
  r.setBehavior(props.behavior);
  r.enabled = props.enabled;
  r.groupId = props.groupId;
  r.onTapInside = props.onTapInside;
  r.onTapOutside = props.onTapOutside;
  r.registerWith(&context.binding().gestures());
}

}  // namespace tarvik::engine
