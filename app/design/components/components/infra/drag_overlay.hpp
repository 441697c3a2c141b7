#pragma once

#include "app/design/core/drag/drag_values.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>

namespace tarvik::kit {

/// Shows the drag proxy of the nearest `DragScope`: while a drag runs, an entry of the
/// nearest overlay draws `builder`'s view where the dragged item was measured, moved by
/// the pointer's travel, and follows the scope through its layer link (so it stays glued
/// to the scope when the scope moves or scrolls). The proxy never takes pointer input.
/// Without an overlay above, drags work but show no proxy; an item never measured before
/// its drag shows none either. The view itself is an empty 0 × 0 box.
class DragOverlay final : public engine::StatefulWidget {
 public:
  using Builder = std::function<engine::WidgetRef(engine::BuildContext&, const CoreDragSession&)>;
  struct Props {
    engine::Key key{};
    Builder builder{};
  };
  explicit DragOverlay(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
