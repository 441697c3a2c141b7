#pragma once

#include "app/design/components/overlay/popover_overlay.hpp"
#include "app/design/core/styles/core_popover_style.hpp"
#include "app/design/core/styles/core_popup_style.hpp"
#include "engine/foundation/change_notifier.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace tarvik::engine {
class ScrollPosition;
}

namespace tarvik::kit {

class ThemeData;

/// Opens, closes and toggles the popover (dropdown, context menu) that attached its
/// handlers, and tells whether it is open. It opens nothing itself: `show` and `close`
/// forward to the attached view, and `isOpen` changes only when that view reports it, so
/// it lags a request until the view has acted. Every operation is ignored after `dispose`.
class PopoverController final : public engine::ChangeNotifier {
 public:
  bool isOpen() const { return isOpen_; }
  bool isDisposed() const { return disposed_; }
  /// Runs the open handler unless open.
  void show();
  /// Runs the close handler when open.
  void close();
  /// The close handler when open, the open handler when closed.
  void toggle();
  /// `close` as a ready-made callback.
  std::function<void()> closeCallback();
  /// Called by the view that owns the panel; listeners hear only real changes.
  void notifyOpenChanged(bool open);
  void attachHandlers(std::function<void()> closeHandler, std::function<void()> openHandler);
  void detachHandlers();
  /// Once only.
  void dispose() override;

 private:
  bool isOpen_ = false;
  bool disposed_ = false;
  std::function<void()> openHandler_;
  std::function<void()> closeHandler_;
};

/// The numbers a popover opens with.
struct ResolvedPopover {
  double offset = 4;
  engine::EdgeInsets margin{};
  platform::Duration showDuration{};
  platform::Duration dismissDuration{};
  CorePopoverTriggerSizing triggerSizing = CorePopoverTriggerSizing::intrinsic;
  CorePopupStyle popupStyle{};
  bool operator==(const ResolvedPopover&) const = default;
};

ResolvedPopover resolvePopover(engine::BuildContext& context, const std::optional<CorePopoverStyle>& style);

/// The kit theme the panel's surfaces resolve against; null without a kit theme above.
const ThemeData* resolvePopoverPanelTheme(engine::BuildContext& context, const std::optional<CorePopupStyle>& style);

/// A trigger view with a floating panel of `content` next to it, opened by a click, by
/// focus or hover, or only by its controller. The panel lives in the root overlay (see
/// `PopoverOverlayHandler`); the popover counts as open from the moment it asks for the
/// panel until closing starts.
class Popover final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    CorePopoverPlacement placement = CorePopoverPlacement::bottomStart;
    /// None: the popover keeps its own.
    PopoverController* controller = nullptr;
    CorePopoverTrigger trigger = CorePopoverTrigger::click;
    bool modal = false;
    /// Close when any scrollable around the trigger scrolls.
    bool closeOnAncestorScroll = false;
    /// None: flip and shift. Without flip the panel never mirrors; it is always kept
    /// inside the margin box.
    std::optional<std::set<CorePopoverCollision>> collisions{};
    std::optional<CorePopoverConstraint> widthConstraint{};
    std::optional<CorePopoverStyle> style{};
    engine::WidgetRef content{};
    engine::WidgetRef child{};
  };
  explicit Popover(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class PopoverState final : public engine::State<Popover> {
 public:
  void initState() override;
  void didUpdateWidget(const Popover& oldWidget) override;
  void dispose() override;
  engine::WidgetRef build(engine::BuildContext& context) override;

  PopoverController& controller() const { return *controller_; }
  /// The open panel's handle; empty while closed.
  const PopoverEntryHandle& handle() const { return handle_; }

 private:
  void handleOpen();
  void handleClose();
  void handleTriggerTap();
  void listenToAncestorScroll();
  void removeScrollListeners();
  void adoptController();
  void releaseController();

  PopoverController* controller_ = nullptr;
  std::unique_ptr<PopoverController> ownController_;
  PopoverEntryHandle handle_;
  platform::Subscription closing_;
  const char regionGroup_ = 0;
  std::vector<std::pair<engine::ScrollPosition*, platform::Subscription>> scrollPositions_;
  platform::WeakPtrFactory<PopoverState> weak_{this};
};

}  // namespace tarvik::kit
