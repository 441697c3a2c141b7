#pragma once

#include "app/editor/editor_layout.hpp"
#include "engine/foundation/geometry.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/base/enum_names.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarvik {

struct EditorTabData;

/// A tab being dragged.
struct EditorTabDrag {
  EditorTabId tabId;
  int sourceGroupId = 0;
  std::string title{};
  bool operator==(const EditorTabDrag&) const = default;
};

/// Where a tab dropped on a group's body goes: into the group, or into a new group split
/// off on that side.
enum class EditorDropZone { center, left, right, up, down };

}  // namespace tarvik

template <>
struct tarvik::platform::EnumNames<tarvik::EditorDropZone> {
  static constexpr std::string_view type = "EditorDropZone";
  static constexpr std::array<std::string_view, 5> values{"center", "left", "right", "up", "down"};
};

namespace tarvik {

/// Each edge owns a band a quarter of the body deep (corners go to the nearer edge, left
/// before right before up before down on exact ties); the rest is `center`. A position
/// outside the body counts as on its nearest edge; an empty body is all `center`.
EditorDropZone editorDropZoneOf(engine::Offset position, engine::Size body);
/// The part of a body of `size` the dropped tab would get.
engine::Rect previewIn(EditorDropZone zone, engine::Size size);

/// One group's drag wiring, built by the workbench for every page.
struct EditorTabDnd {
  int groupId = 0;
  std::function<void(const EditorTabDrag&, int index)> onMoveToIndex{};
  std::function<void(const EditorTabDrag&, EditorDropZone)> onDropZone{};
  bool isActiveGroup = false;
  bool isSplit = false;
};

/// What the drop targets of one tab drag share beyond the drag itself: where the pointer
/// is (global; the toolkit hands targets only the feedback's corner) and how many tabs it
/// is over (the strip is tinted only over its free end).
struct EditorTabDragTrack {
  engine::Offset pointer{};
  int tabsHovered = 0;
};

/// The data a tab drag carries.
struct EditorTabDragData {
  EditorTabDrag drag;
  std::shared_ptr<EditorTabDragTrack> track;
};

/// A tab chip that can be dragged, and a drop target that inserts a dragged tab before or
/// after it (by the half of the tab under the pointer), with an insert mark while one hovers.
class DraggableTab final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    EditorTabId tabId;
    std::string title{};
    int index = 0;
    EditorTabDnd dnd{};
    engine::WidgetRef child{};
  };
  explicit DraggableTab(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The card under the pointer while a tab is dragged: file icon, title and, while Alt is
/// held, the copy mark "+".
class TabDragFeedback final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    std::string title{};
  };
  explicit TabDragFeedback(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// Covers a group's body: previews and takes drops into the five zones. It only listens,
/// so the body under it keeps its pointer events.
class BodyDropTarget final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    EditorTabDnd dnd{};
    int tabCount = 0;
    engine::WidgetRef child{};
  };
  explicit BodyDropTarget(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

/// The tab strip as a drop target: a drop on its free end appends the tab to the group,
/// tinting the strip while one hovers there.
class TabStripDropTarget final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    EditorTabDnd dnd{};
    int tabCount = 0;
    engine::WidgetRef child{};
  };
  explicit TabStripDropTarget(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik
