#pragma once

#include "engine/widgets/framework.hpp"
#include "engine/widgets/gesture_detector.hpp"

#include <any>
#include <functional>
#include <memory>
#include <vector>

namespace tarvik::engine {

/// Where dragged feedback is shown while a drag runs: a layer above the content (place
/// one near the root, as with an overlay). Draggables find the nearest one.
class DragFeedbackLayer final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    WidgetRef child{};
  };
  explicit DragFeedbackLayer(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

struct DragTargetDetails {
  std::any data{};
  /// Where the feedback's top-left corner is, in global coordinates.
  Offset offset{};
};

/// A widget the user can drag (after the drag slop) to a `DragTarget`. While dragging,
/// `feedback` follows the pointer in the nearest `DragFeedbackLayer`, keeping the point
/// where it was grabbed under the pointer, and `childWhenDragging` takes the child's
/// place.
class Draggable final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    std::any data{};
    WidgetRef feedback{};
    WidgetRef childWhenDragging{};
    /// Restricts the drag to one axis (none: free).
    std::optional<Axis> axis{};
    std::function<void()> onDragStarted{};
    std::function<void(const DragUpdateDetails&)> onDragUpdate{};
    /// The drag ended over no target that accepted it.
    std::function<void(Offset feedbackOffset)> onDraggableCanceled{};
    /// A target accepted the data.
    std::function<void()> onDragCompleted{};
    bool enabled = true;
    WidgetRef child{};
  };
  explicit Draggable(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

/// A place that takes dragged data. While a drag hovers over it, `builder` sees the data
/// it would accept (`candidates`) and the data it refused (`rejected`); releasing over it
/// delivers accepted data to `onAccept`.
class DragTarget final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    std::function<WidgetRef(BuildContext&, const std::vector<std::any>& candidates, const std::vector<std::any>& rejected)>
        builder{};
    /// Whether to take this data (none: take everything).
    std::function<bool(const DragTargetDetails&)> onWillAccept{};
    std::function<void(const DragTargetDetails&)> onAccept{};
    std::function<void(const DragTargetDetails&)> onMove{};
    std::function<void(const std::any&)> onLeave{};
  };
  explicit DragTarget(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::engine
