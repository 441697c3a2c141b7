#include "engine/widgets/flex.hpp"

#include "engine/widgets/directionality.hpp"
#include "engine/widgets/layout_boxes.hpp"

namespace tarvik::engine {

RenderFlex::Config Flex::config(BuildContext& context) const {
  return {props.direction, props.mainAxisAlignment, props.mainAxisSize, props.crossAxisAlignment,
          props.textDirection.value_or(Directionality::of(context)), props.verticalDirection, props.textBaseline,
          props.spacing, props.clipBehavior};
}
std::unique_ptr<RenderObject> Flex::createRenderObject(BuildContext& context) const {
  return std::make_unique<RenderFlex>(config(context));
}
void Flex::updateRenderObject(BuildContext& context, RenderObject& r) const {
  static_cast<RenderFlex&>(r).setConfig(config(context));
}

void Flexible::applyParentData(RenderObject& r) const {
  auto* pd = dynamic_cast<FlexParentData*>(r.parentData());
  if (!pd) return;
  if (pd->flex != props.flex || pd->fit != props.fit) {
    pd->flex = props.flex;
    pd->fit = props.fit;
    if (r.parent()) r.parent()->markNeedsLayout();
  }
}

WidgetRef Spacer(int flex) { return Expanded({.flex = flex, .child = SizedBox::shrink()}); }

}  // namespace tarvik::engine
