#include "app/design/components/theme/fold_segment.hpp"

#include "app/design/components/theme/fold_box.hpp"
#include "app/design/components/theme/fold_scope.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/media_query.hpp"

namespace tarvik::kit {

namespace fold_segment_detail {

using engine::Rect;

Rect toRect(const CoreViewportRect& r) { return Rect::fromLTWH(r.left, r.top, r.width, r.height); }

CoreViewportRect toViewportRect(const Rect& r) {
  return {.left = r.left, .top = r.top, .width = r.width(), .height = r.height()};
}

}  // namespace fold_segment_detail

engine::WidgetRef FoldSegment::build(engine::BuildContext&) const {
  return FoldBox({.builder = [alignment = props.alignment, child = props.child](
                                 engine::BuildContext& context, const CoreFoldLayout& layout,
                                 const std::optional<engine::Rect>& rect) -> engine::WidgetRef {
    using namespace fold_segment_detail;
    engine::EdgeInsets padding{};
    const engine::MediaQueryData* media = engine::MediaQuery::maybeOf(context);
    std::optional<engine::MediaQueryData> data;
    if (media) data = *media;
    if (rect && media) {
      const auto direction = engine::Directionality::maybeOf(context).value_or(engine::TextDirection::ltr) ==
                                     engine::TextDirection::rtl
                                 ? CoreTextDirection::rtl
                                 : CoreTextDirection::ltr;
      if (const auto index = layout.segmentIndexAligned(direction, toViewportRect(*rect), alignment.x, alignment.y)) {
        const Rect segment = toRect(layout.segments()[*index]);
        const Rect inside = rect->intersect(segment);
        if (inside.width() > 0 && inside.height() > 0) {
          padding = engine::EdgeInsets{inside.left - rect->left, inside.top - rect->top, rect->right - inside.right,
                                       rect->bottom - inside.bottom};
          std::erase_if(data->displayFeatures,
                        [&](const engine::DisplayFeature& f) { return !segment.overlaps(f.bounds); });
        }
      }
    }
    // The same shape in every case, so the child keeps its state when a fold comes or goes.
    engine::WidgetRef inner = data ? engine::WidgetRef(engine::MediaQuery({.data = std::move(*data), .child = child}))
                                   : child;
    return engine::Padding({.padding = padding, .child = std::move(inner)});
  }});
}

engine::Rect FoldSegment::rectAt(engine::BuildContext& context, engine::Offset point) {
  const CoreFoldLayout layout = FoldScope::of(context);
  if (layout.segments().size() >= 2) {
    if (const auto index = layout.segmentIndexAt(point.dx, point.dy)) {
      return fold_segment_detail::toRect(layout.segments()[*index]);
    }
  }
  const engine::MediaQueryData* media = engine::MediaQuery::maybeOf(context);
  return engine::Rect::fromOffsetSize({}, media ? media->size : engine::Size{});
}

}  // namespace tarvik::kit
