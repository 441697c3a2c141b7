#include "engine/widgets/stack.hpp"

#include "engine/widgets/directionality.hpp"
#include "engine/widgets/focus_widgets.hpp"

namespace tarvik::engine {

std::unique_ptr<RenderObject> Stack::createRenderObject(BuildContext& context) const {
  return std::make_unique<RenderStack>(RenderStack::Config{
      props.alignment, props.textDirection.value_or(Directionality::of(context)), props.fit, props.clipBehavior});
}
void Stack::updateRenderObject(BuildContext& context, RenderObject& r) const {
  static_cast<RenderStack&>(r).setConfig(
      {props.alignment, props.textDirection.value_or(Directionality::of(context)), props.fit, props.clipBehavior});
}

namespace {

/// The children of an indexed stack, each but the one shown kept out of the Tab order. A
/// hidden child may still be given the keyboard by name: a caller that shows it and
/// focuses a field in it at once asks before the stack is rebuilt.
WidgetList keyboardOnlyOnTheShownChild(WidgetList children, std::optional<int> index) {
  for (std::size_t i = 0; i < children.size(); ++i)
    children[i] = Focus({.canRequestFocus = false,
                         .skipTraversal = true,
                         .descendantsAreTraversable = index && std::size_t(*index) == i,
                         .includeSemantics = false,
                         .debugLabel = "IndexedStack page",
                         .child = std::move(children[i])});
  return children;
}

}  // namespace

IndexedStack::IndexedStack(IndexedProps p)
    : Stack({.key = p.key, .alignment = p.alignment, .textDirection = p.textDirection, .fit = p.fit,
             .clipBehavior = p.clipBehavior, .children = keyboardOnlyOnTheShownChild(std::move(p.children), p.index)}),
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
