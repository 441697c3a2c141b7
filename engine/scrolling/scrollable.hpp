#pragma once

#include "engine/gestures/constants.hpp"
#include "engine/scrolling/render_viewport.hpp"
#include "engine/scrolling/scroll_position.hpp"
#include "engine/widgets/framework.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>

namespace tarvik::engine {

/// Sent up the tree by a scrollable when it starts, moves, hits an edge, stops, or its
/// extents change. `context` is the sending scrollable (listeners compare it to tell
/// nested scrollables apart).
struct ScrollNotification : Notification {
  ScrollEventKind kind = ScrollEventKind::update;
  ScrollMetrics metrics{};
  Axis axis = Axis::vertical;
  /// Pixels moved (update) or refused at an edge (overscroll).
  double delta = 0;
  Element* context = nullptr;
  /// Where the notification starts bubbling: inside the scroll bar and edge wrappers that
  /// the scroll behaviour put around the scrollable's content (null: at `context`).
  Element* origin = nullptr;
};

class ScrollableState;

/// Makes its viewport scroll: drags (of the given devices), wheel and trackpad steps,
/// keyboard scroll intents while focus is inside, and programmatic moves through the
/// controller. The viewport is built by `viewportBuilder` with the position. The nearest
/// `ScrollConfiguration` supplies the physics when none is given and wraps the content in
/// its scroll bar and edge indicator; without a controller the scrollable keeps its own,
/// so that a scroll bar can be bound to it.
class Scrollable final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    Axis axis = Axis::vertical;
    ScrollController* controller = nullptr;
    std::shared_ptr<const ScrollPhysics> physics{};
    /// Devices whose drags scroll; by default every kind but the mouse, as desktops do.
    std::optional<std::set<PointerDeviceKind>> dragDevices{};
    std::function<WidgetRef(BuildContext&, ScrollPosition&)> viewportBuilder{};
  };
  explicit Scrollable(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  /// The nearest scrollable above `context`, if any.
  static ScrollableState* maybeOf(BuildContext& context);
  /// How `ensureVisible` places the target: at `alignment` always, or only as far as
  /// needed to show it (to the start or end edge it is past).
  enum class AlignmentPolicy { explicitAlignment, keepVisibleAtStart, keepVisibleAtEnd };
  /// Scrolls every scrollable above `context` so that its render box shows, its leading
  /// edge at `alignment` (0: start, 1: end) of each viewport; animated when a duration
  /// is given. The keep-visible policies move nothing when the box already shows.
  static void ensureVisible(BuildContext& context, double alignment = 0,
                            std::chrono::milliseconds duration = std::chrono::milliseconds(0),
                            AlignmentPolicy policy = AlignmentPolicy::explicitAlignment);
  /// Scrolls the scrollables above `context` as little as needed to show `rect` (in the
  /// coordinates of `box`, a render box below `context`): a caret, a row.
  static void showOnScreen(BuildContext& context, RenderBox& box, const Rect& rect);
  Props props;
};

class ScrollableState : public State<Scrollable> {
 public:
  ScrollPosition& position() { return *position_; }
  virtual RenderViewportBase* viewport() const = 0;

 protected:
  std::unique_ptr<ScrollPosition> position_;
};

/// A scrolling list. Rows come from `children` or, lazily, from `itemBuilder` for
/// `itemCount` indices; only rows in and near the viewport are built. Give `itemExtent`
/// (all rows alike) or `itemExtentBuilder` where rows are known; otherwise rows are
/// measured as they are built.
class ListView final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    Axis scrollDirection = Axis::vertical;
    ScrollController* controller = nullptr;
    std::shared_ptr<const ScrollPhysics> physics{};
    std::optional<std::set<PointerDeviceKind>> dragDevices{};
    std::optional<double> itemExtent{};
    std::function<double(int)> itemExtentBuilder{};
    int itemCount = 0;
    std::function<WidgetRef(BuildContext&, int)> itemBuilder{};
    WidgetList children{};
    double cacheExtent = 250;
    Clip clipBehavior = Clip::hardEdge;
    /// How many keyed rows that left the built range stay mounted (the most recent ones):
    /// a row shown again takes its element, layout and layer back instead of being built
    /// anew. They are not laid out, painted, hit or read by semantics meanwhile.
    int keptRows = 0;
    /// Which version of the rows `itemBuilder` (or `children`) builds. Without one, every
    /// build of the list builds the rows in view again. With one, a build that brings the
    /// same version promises that every row the list may have built would build the same
    /// (and, with `itemExtentBuilder`, measure the same): the list keeps those rows, their
    /// layout and layers, and only builds rows that come into view, so a list that only
    /// grew or shrank at its end costs nothing for the rows it shows. Change the version
    /// whenever a row below the old count may show differently.
    std::optional<std::uint64_t> itemsVersion{};
    /// Gives each row a layer of its own: a row that stays as it was is not painted
    /// again when the list is (it grew, it scrolled, a neighbour changed).
    bool addRepaintBoundaries = false;
  };
  explicit ListView(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

/// One child that scrolls when it is longer than the viewport.
class SingleChildScrollView final : public StatelessWidget {
 public:
  struct Props {
    Key key{};
    Axis scrollDirection = Axis::vertical;
    ScrollController* controller = nullptr;
    std::shared_ptr<const ScrollPhysics> physics{};
    std::optional<std::set<PointerDeviceKind>> dragDevices{};
    Clip clipBehavior = Clip::hardEdge;
    WidgetRef child{};
  };
  explicit SingleChildScrollView(Props p) : StatelessWidget(p.key), props(std::move(p)) {}
  WidgetRef build(BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::engine
