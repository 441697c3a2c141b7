#include "engine/widgets/semantics_widgets.hpp"

namespace tarvik::engine {

std::unique_ptr<RenderObject> Semantics::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderSemanticsAnnotations>();
  updateRenderObject(context, *r);
  return r;
}

void Semantics::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderSemanticsAnnotations&>(ro);
  r.properties = props.properties;
  r.actions = props.actions;
  r.onEditText = props.onEditText;
  r.container = props.container;
  r.explicitChildNodes = props.explicitChildNodes;
  r.excludeSemantics = props.excludeSemantics;
  r.mergeOnly = props.mergeOnly;
}

std::unique_ptr<RenderObject> ExcludeSemantics::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderExcludeSemantics>();
  updateRenderObject(context, *r);
  return r;
}

void ExcludeSemantics::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderExcludeSemantics&>(r).excluding = props.excluding;
}

std::unique_ptr<RenderObject> BlockSemantics::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderBlockSemantics>();
  updateRenderObject(context, *r);
  return r;
}

void BlockSemantics::updateRenderObject(BuildContext&, RenderObject& r) const {
  static_cast<RenderBlockSemantics&>(r).blocking = props.blocking;
}

}  // namespace tarvik::engine
