#include "app/design/components/theme/fold_scope.hpp"

#include "engine/scrolling/render_viewport.hpp"
#include "engine/widgets/media_query.hpp"

#include <cmath>

namespace tarvik::kit {

namespace fold_scope_detail {

bool isViewport(const engine::RenderBox& box, engine::Size size) {
  return box.hasSize() && std::abs(box.size().width - size.width) < 0.5 &&
         std::abs(box.size().height - size.height) < 0.5;
}

CoreFoldState foldStateOf(engine::DisplayFeature::State state) {
  switch (state) {
    case engine::DisplayFeature::State::postureFlat: return CoreFoldState::flat;
    case engine::DisplayFeature::State::postureHalfOpened: return CoreFoldState::halfOpened;
    case engine::DisplayFeature::State::unknown: break;
  }
  return CoreFoldState::unknown;
}

}  // namespace fold_scope_detail

CoreFoldLayout FoldScope::of(engine::BuildContext& context) {
  const engine::MediaQueryData* media = engine::MediaQuery::maybeOf(context);
  if (!media) return {};
  std::vector<CoreFold> folds;
  for (const auto& feature : media->displayFeatures) {
    using Type = engine::DisplayFeature::Type;
    if (feature.type != Type::fold && feature.type != Type::hinge) continue;
    const engine::Rect& b = feature.bounds;
    folds.push_back({.bounds = {.left = b.left, .top = b.top, .width = b.width(), .height = b.height()},
                     .state = fold_scope_detail::foldStateOf(feature.state)});
  }
  return CoreFoldLayout(std::move(folds), media->size.height, media->size.width);
}

engine::RenderBox* FoldScope::viewportOf(engine::RenderBox& box, engine::Size viewportSize) {
  for (engine::RenderObject* node = &box; node; node = node->parent()) {
    auto* candidate = dynamic_cast<engine::RenderBox*>(node);
    if (candidate && fold_scope_detail::isViewport(*candidate, viewportSize)) return candidate;
  }
  return nullptr;
}

engine::Rect FoldScope::rectOf(engine::RenderBox& box, engine::Size viewportSize) {
  engine::Offset offset;
  engine::RenderBox* node = &box;
  while (!fold_scope_detail::isViewport(*node, viewportSize)) {
    auto* parent = dynamic_cast<engine::RenderBox*>(node->parent());
    if (!parent) break;
    if (const auto* data = dynamic_cast<const engine::BoxParentData*>(node->parentData())) {
      if (const auto* list = dynamic_cast<const engine::RenderViewportBase*>(parent)) {
        // Along the scroll axis the row moves with the scroll position; that part is left out.
        offset += list->axis() == engine::Axis::vertical ? engine::Offset{data->offset.dx, 0}
                                                         : engine::Offset{0, data->offset.dy};
      } else {
        offset += data->offset;
      }
    }
    node = parent;
  }
  return engine::Rect::fromOffsetSize(offset, box.hasSize() ? box.size() : engine::Size{});
}

}  // namespace tarvik::kit
