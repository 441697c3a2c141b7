#pragma once

#include "app/design/core/viewport/fold_layout.hpp"
#include "engine/rendering/render_box.hpp"
#include "engine/widgets/framework.hpp"

namespace tarvik::kit {

/// Where the folds of the window lie, and where a render box lies relative to them.
class FoldScope {
 public:
  /// The fold layout of the window: its size cut by the fold and hinge display features
  /// of the nearest media data. Without media data, the empty layout. Depends on the media
  /// data, so the caller rebuilds when it changes.
  static CoreFoldLayout of(engine::BuildContext& context);

  /// The nearest box from `box` upwards (itself included) that has been laid out and whose
  /// size is within half a pixel of `viewportSize` on both axes; null when there is none.
  static engine::RenderBox* viewportOf(engine::RenderBox& box, engine::Size viewportSize);

  /// The rectangle of `box` in the viewport of that size: its offsets summed up to the
  /// viewport (or the root). Inside a scrolling list only the offset across the scroll
  /// axis counts, so a row keeps its segment while it scrolls.
  static engine::Rect rectOf(engine::RenderBox& box, engine::Size viewportSize);
};

}  // namespace tarvik::kit
