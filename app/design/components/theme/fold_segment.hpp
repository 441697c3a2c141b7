#pragma once

#include "app/design/core/geometry/core_alignment.hpp"
#include "engine/widgets/framework.hpp"

namespace tarvik::kit {

/// Keeps its child inside one segment of a folded window: the segment nearest to the point
/// that `alignment` picks inside the box (−1 left or top … 1 right or bottom; a point
/// equally near two segments goes to the start side of the reading direction). The box is
/// padded so that the child covers only its part of that segment, and the child's media
/// data keeps only that segment's display features. Without a fold it adds nothing.
class FoldSegment final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    CoreAlignment alignment{};
    engine::WidgetRef child{};
  };
  explicit FoldSegment(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;

  /// The window segment nearest to `point` (window coordinates); the whole window when no
  /// fold cuts it, or an empty rectangle without media data.
  static engine::Rect rectAt(engine::BuildContext& context, engine::Offset point);

  Props props;
};

}  // namespace tarvik::kit
