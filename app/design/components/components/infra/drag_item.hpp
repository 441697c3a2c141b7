#pragma once

#include "app/design/core/drag/drag_values.hpp"

#include "engine/widgets/framework.hpp"

#include <any>
#include <functional>
#include <optional>
#include <string>

namespace tarvik::kit {

/// Makes its child draggable inside the nearest `DragScope`: with the mouse, a finger or
/// a stylus once the pointer has left the pan slop (a click never drags; a trackpad never
/// drags), and with the keyboard (Space or Enter picks up and drops, the arrow keys move
/// by `keyboardStep`, Escape cancels). It registers itself with the scope's controller
/// and measures its rectangle after every frame in which it was built, except while it
/// is the item being dragged. Outside a scope it is inert.
class DragItem final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    /// Unique within the scope.
    CoreDragId id{};
    /// Stored in the scope's registry with the item.
    std::any data{};
    CoreDragActivationConstraint activation{};
    /// Logical pixels one arrow key moves a keyboard drag.
    double keyboardStep = 25;
    std::optional<std::string> semanticLabel{};
    std::function<void(const CoreDragEndEvent&)> onDragEnd{};
    engine::WidgetRef child{};
  };
  explicit DragItem(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
