#include "engine/widgets/wrap.hpp"

#include "engine/widgets/directionality.hpp"

namespace tarvik::engine {

std::unique_ptr<RenderObject> Wrap::createRenderObject(BuildContext& context) const {
  return std::make_unique<RenderWrap>(RenderWrap::Config{
      props.direction, props.alignment, props.spacing, props.runAlignment, props.runSpacing, props.crossAxisAlignment,
      props.textDirection.value_or(Directionality::of(context)), props.verticalDirection, props.clipBehavior});
}
void Wrap::updateRenderObject(BuildContext& context, RenderObject& r) const {
  static_cast<RenderWrap&>(r).setConfig({props.direction, props.alignment, props.spacing, props.runAlignment,
                                         props.runSpacing, props.crossAxisAlignment,
                                         props.textDirection.value_or(Directionality::of(context)),
                                         props.verticalDirection, props.clipBehavior});
}

}  // namespace tarvik::engine
