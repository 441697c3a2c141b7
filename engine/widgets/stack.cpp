#include "engine/widgets/stack.hpp"

#include "engine/widgets/directionality.hpp"

namespace tarvik::engine {

std::unique_ptr<RenderObject> Stack::createRenderObject(BuildContext& context) const {
  return std::make_unique<RenderStack>(RenderStack::Config{
      props.alignment, props.textDirection.value_or(Directionality::of(context)), props.fit, props.clipBehavior});
}
void Stack::updateRenderObject(BuildContext& context, RenderObject& r) const {
  static_cast<RenderStack&>(r).setConfig(
      {props.alignment, props.textDirection.value_or(Directionality::of(context)), props.fit, props.clipBehavior});
}

IndexedStack::IndexedStack(IndexedProps p)
    : Stack({.key = p.key, .alignment = p.alignment, .textDirection = p.textDirection, .fit = p.fit,
             .clipBehavior = p.clipBehavior, .children = std::move(p.children)}),
      index(p.index) {}

std::unique_ptr<RenderObject> IndexedStack::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderIndexedStack>(RenderStack::Config{
      props.alignment, props.textDirection.value_or(Directionality::of(context)), props.fit, props.clipBehavior});
  r->setIndex(index);
  return r;
}
void IndexedStack::updateRenderObject(BuildContext& context, RenderObject& r) const {
  Stack::updateRenderObject(context, r);
  static_cast<RenderIndexedStack&>(r).setIndex(index);
}

void Positioned::applyParentData(RenderObject& r) const {
  auto* pd = dynamic_cast<StackParentData*>(r.parentData());
  if (!pd) return;
  bool changed = pd->left != props.left || pd->top != props.top || pd->right != props.right ||
                 pd->bottom != props.bottom || pd->width != props.width || pd->height != props.height;
  if (!changed) return;
  pd->left = props.left;
  pd->top = props.top;
  pd->right = props.right;
  pd->bottom = props.bottom;
  pd->width = props.width;
  pd->height = props.height;
  if (r.parent()) r.parent()->markNeedsLayout();
}

}  // namespace tarvik::engine
