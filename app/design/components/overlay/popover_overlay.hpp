#pragma once

#include "app/design/components/overlay/popover_layout.hpp"
#include "app/design/core/styles/core_popover_style.hpp"
#include "app/design/core/styles/core_popup_style.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/subscription.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvik::kit {

/// The panel alignment, anchor alignment and offset of each placement. Start and End
/// always mean left/top and right/bottom, whatever the text direction.
struct CorePopoverPlacementToolkitExt {
  /// The point of the panel put on the anchor point.
  static engine::Alignment toPopoverAlignment(CorePopoverPlacement placement);
  /// The point of the anchor that is the anchor point.
  static engine::Alignment toAnchorAlignment(CorePopoverPlacement placement);
  /// The gap `distance` between the two, away from the anchor.
  static engine::Offset toPopoverOffset(CorePopoverPlacement placement, double distance);
};

/// Something that happens once: callbacks added before it run when it happens, those
/// added after run at once. Copies share one event. Loop thread only.
class PopoverCompletion {
 public:
  PopoverCompletion();
  bool isCompleted() const;
  /// Calls `callback` once when (or, already completed, as soon as) it completes, unless
  /// the subscription ended first.
  [[nodiscard]] platform::Subscription whenComplete(std::function<void()> callback) const;

 private:
  friend class OverlayPopoverEntry;
  /// Completes; a second call does nothing.
  void complete() const;
  struct State;
  std::shared_ptr<State> state_;
};

class OverlayPopoverEntry;

/// The handle of one shown panel. It may be kept after the panel is gone; every operation
/// then does nothing.
class PopoverEntryHandle {
 public:
  PopoverEntryHandle() = default;
  explicit PopoverEntryHandle(std::shared_ptr<OverlayPopoverEntry> entry) : entry_(std::move(entry)) {}

  /// Starts the exit fade; the panel removes itself when it ends. Once only.
  void close() const;
  /// Rebuilds the panel (after the frame when one is being built).
  void markNeedsBuild() const;
  /// Removes the panel (and its barrier) at once, without the exit fade and without
  /// completing either future.
  void dismissImmediately() const;
  /// Completes when closing starts, whatever closed the panel.
  PopoverCompletion future() const;
  /// Completes when the exit fade is over and the panel is gone.
  PopoverCompletion animationFuture() const;
  /// Whether closing has not started yet.
  bool isOpen() const;
  explicit operator bool() const { return static_cast<bool>(entry_); }
  bool operator==(const PopoverEntryHandle& other) const { return entry_ == other.entry_; }

 private:
  std::shared_ptr<OverlayPopoverEntry> entry_;
};

/// Carried by the states of the kit's overlay views (a popover panel, a dialog page), so
/// that content inside can find the overlay it lives in.
class OverlayHandlerStateMixin {
 public:
  virtual ~OverlayHandlerStateMixin() = default;
};

/// Publishes the overlay handler state around an overlay's content.
class OverlayHandlerScope final : public engine::InheritedWidget {
 public:
  struct Props {
    engine::Key key{};
    OverlayHandlerStateMixin* handler = nullptr;
    engine::WidgetRef child{};
  };
  explicit OverlayHandlerScope(Props p) : InheritedWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  bool updateShouldNotify(const engine::InheritedWidget& old) const override {
    return static_cast<const OverlayHandlerScope&>(old).props.handler != props.handler;
  }
  /// The overlay handler around `context`, or null outside every kit overlay.
  static OverlayHandlerStateMixin* maybeOf(engine::BuildContext& context);
  Props props;
};

/// How a panel is shown; every field has the service's default.
struct PopoverShowOptions {
  bool allowInvertHorizontal = true;
  bool allowInvertVertical = true;
  /// The point of the anchor that is the anchor point; none: the opposite of the panel's.
  std::optional<engine::Alignment> anchorAlignment{};
  /// Modal panels only: a tap outside closes the panel and is swallowed, and the dismiss
  /// action closes it. Escape closes a panel that takes the focus (`dismissBackdropFocus`),
  /// the one opened last first.
  bool consumeOutsideTaps = true;
  /// The panel's focus scope takes focus when first built.
  bool dismissBackdropFocus = true;
  std::optional<platform::Duration> dismissDuration{};
  /// A panel taller than the room is pinned to the top of the room and capped to it.
  bool fitViewportHeight = false;
  /// The panel follows its anchor every frame.
  bool follow = true;
  /// From the window edges; none: 8 on every side.
  std::optional<engine::EdgeInsets> margin{};
  /// A barrier covers the window below the panel, and the panel gets its own focus scope.
  bool modal = true;
  /// Grow out of the anchor with a liquid morph when the theme carries an overlay spring.
  bool morph = false;
  std::optional<CorePopupStyle> morphPanelStyle{};
  /// Extra shift, mirrored on a flipped axis.
  std::optional<engine::Offset> offset{};
  FlipCallback onFlipResolved{};
  /// Tap regions of this group (the trigger's) are not outside the panel.
  const void* regionGroupId = nullptr;
  std::optional<platform::Duration> showDuration{};
  CorePopoverConstraint widthConstraint = CorePopoverConstraint::flexible;
};

/// The one road into the root overlay for floating panels (popovers, menus, tooltips).
class PopoverOverlayHandler {
 public:
  using PanelBuilder = std::function<engine::WidgetRef(engine::BuildContext&)>;
  /// Shows the panel `builder` makes next to the anchor `context` (mounted and laid out,
  /// under a text direction and an overlay), with its `alignment` point on the anchor
  /// point, and returns its handle. The themes and scoped data between the anchor and the
  /// root overlay are carried over to the panel.
  static PopoverEntryHandle show(engine::Alignment alignment, PanelBuilder builder, engine::BuildContext& context,
                                 PopoverShowOptions options = {});
};

}  // namespace tarvik::kit
