#include "engine/widgets/semantics_widgets.hpp"

#include <algorithm>

namespace tarvik::engine {

std::unique_ptr<RenderObject> Semantics::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderSemanticsAnnotations>();
  updateRenderObject(context, *r);
  return r;
}

namespace {
bool sameActions(const SemanticsActionHandlers& a, const SemanticsActionHandlers& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const auto& x, const auto& y) { return x.first == y.first && bool(x.second) == bool(y.second); });
}
}  // namespace

void Semantics::updateRenderObject(BuildContext&, RenderObject& ro) const {
  auto& r = static_cast<RenderSemanticsAnnotations&>(ro);
  // Handlers are new closures on every build; they are looked up when an action runs, so
  // only a change in what a reader is told needs the node built again.
  const bool changed = r.properties != props.properties || !sameActions(r.actions, props.actions) ||
                       bool(r.onEditText) != bool(props.onEditText) || r.container != props.container ||
                       r.explicitChildNodes != props.explicitChildNodes ||
                       r.excludeSemantics != props.excludeSemantics || r.mergeOnly != props.mergeOnly;
  r.properties = props.properties;
  r.actions = props.actions;
  r.onEditText = props.onEditText;
  r.container = props.container;
  r.explicitChildNodes = props.explicitChildNodes;
  r.excludeSemantics = props.excludeSemantics;
  r.mergeOnly = props.mergeOnly;
  if (changed) r.markNeedsSemanticsUpdate();
}

std::unique_ptr<RenderObject> ExcludeSemantics::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderExcludeSemantics>();
  updateRenderObject(context, *r);
  return r;
}

void ExcludeSemantics::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& exclude = static_cast<RenderExcludeSemantics&>(r);
  if (exclude.excluding == props.excluding) return;
  exclude.excluding = props.excluding;
  exclude.markNeedsSemanticsUpdate();
}

std::unique_ptr<RenderObject> BlockSemantics::createRenderObject(BuildContext& context) const {
  auto r = std::make_unique<RenderBlockSemantics>();
  updateRenderObject(context, *r);
  return r;
}

void BlockSemantics::updateRenderObject(BuildContext&, RenderObject& r) const {
  auto& block = static_cast<RenderBlockSemantics&>(r);
  if (block.blocking == props.blocking) return;
  block.blocking = props.blocking;
  block.markNeedsSemanticsUpdate();
}

}  // namespace tarvik::engine
