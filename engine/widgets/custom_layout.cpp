#include "engine/widgets/custom_layout.hpp"

namespace tarvik::engine {

std::unique_ptr<RenderObject> CustomMultiChildLayout::createRenderObject(BuildContext&) const {
  return std::make_unique<RenderCustomMultiChildLayoutBox>(props.delegate);
}
void CustomMultiChildLayout::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderCustomMultiChildLayoutBox&>(r).setDelegate(props.delegate);
}

void LayoutId::applyParentData(RenderObject& r) const {
  auto* pd = dynamic_cast<MultiChildLayoutParentData*>(r.parentData());
  if (!pd || pd->id == props.id) return;
  pd->id = props.id;
  if (r.parent()) r.parent()->markNeedsLayout();
}

}  // namespace tarvik::engine
