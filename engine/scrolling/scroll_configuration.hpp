#pragma once

#include "engine/painting/types.hpp"
#include "engine/scrolling/scroll_physics.hpp"
#include "engine/widgets/framework.hpp"

#include <memory>

namespace tarvik::engine {

class ScrollController;

/// What a scroll behaviour knows of the scrollable it decorates.
struct ScrollableDetails {
  Axis axis = Axis::vertical;
  /// The scrollable's controller: the one it was given, or one it keeps for itself.
  ScrollController* controller = nullptr;
};

/// How the scrollables of a subtree look and feel: what they draw at their edges, the
/// scroll bar they get, and their physics. The default adds nothing and leaves the
/// physics to the scrollable (clamping at the edges, as desktops do).
class ScrollBehavior {
 public:
  virtual ~ScrollBehavior() = default;
  /// Wraps the scrollable's content (its viewport and gesture handling) in what shows
  /// that the user pulled past an edge.
  virtual WidgetRef buildOverscrollIndicator(BuildContext& context, WidgetRef child, const ScrollableDetails& details) const {
    (void)context;
    (void)details;
    return child;
  }
  /// Wraps the result of `buildOverscrollIndicator` in a scroll bar. The scrollable's
  /// scroll notifications start inside both wrappers.
  virtual WidgetRef buildScrollbar(BuildContext& context, WidgetRef child, const ScrollableDetails& details) const {
    (void)context;
    (void)details;
    return child;
  }
  /// The physics of scrollables that were given none (null: the scrollable's default).
  virtual std::shared_ptr<const ScrollPhysics> getScrollPhysics(BuildContext& context) const {
    (void)context;
    return nullptr;
  }
  /// Whether scrollables must rebuild when this behaviour replaces `old`, an object of
  /// the same class. A behaviour of another class always rebuilds them.
  virtual bool shouldNotify(const ScrollBehavior& old) const {
    (void)old;
    return false;
  }
};

/// Sets the scroll behaviour of the scrollables below.
class ScrollConfiguration final : public InheritedWidget {
 public:
  struct Props {
    Key key{};
    std::shared_ptr<const ScrollBehavior> behavior{};
    WidgetRef child{};
  };
  explicit ScrollConfiguration(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const InheritedWidget& old) const override;
  /// The nearest behaviour; the default behaviour without a configuration above.
  static const ScrollBehavior& of(BuildContext& context);
  Props props;
};

}  // namespace tarvik::engine
