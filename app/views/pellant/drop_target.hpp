#pragma once

#include "app/views/pellant/drop_records.hpp"

#include "engine/widgets/framework.hpp"

#include <functional>
#include <set>

namespace tarvik::engine {
class HitTestTarget;
class RenderBox;
class WidgetsBinding;
}  // namespace tarvik::engine

namespace tarvik::pellant {

/// Marks its child's area as a place where files, folders or text dragged from other
/// programs can be dropped. Of nested targets under the pointer, the innermost one that
/// accepts what is dragged hears the drag.
class DropTarget final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
    std::function<void(const DropHoverDetails&)> onDragEntered{};
    std::function<void(const DropHoverDetails&)> onDragUpdated{};
    std::function<void(const DropHoverDetails&)> onDragExited{};
    std::function<void(const DropCompleteDetails&)> onDragDropped{};
    std::set<DropItemKind> acceptedKinds{DropItemKind::file};
    /// Absent: accept whatever matches `acceptedKinds`.
    std::function<bool(const DropDetails&)> onWillAccept{};
  };
  explicit DropTarget(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The registered side of a `DropTarget`: what the dispatcher asks of it.
class DropTargetNode {
 public:
  virtual ~DropTargetNode() = default;
  virtual bool isMounted() const = 0;
  /// Visible and with its animations on.
  virtual bool enabled() const = 0;
  /// The laid-out box of the target, or null.
  virtual engine::RenderBox* box() const = 0;
  /// The view it is shown in, or null.
  virtual engine::WidgetsBinding* view() const = 0;
  virtual const DropTarget::Props& props() const = 0;
};

/// The target whose marker box is `entry` of a hit path, or null.
DropTargetNode* dropTargetOfHitEntry(engine::HitTestTarget* entry);

}  // namespace tarvik::pellant
