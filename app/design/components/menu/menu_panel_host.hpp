#pragma once

#include "app/design/components/menu/menu.hpp"
#include "app/design/components/overlay/popover_overlay.hpp"

#include "engine/widgets/framework.hpp"
#include "platform/async/subscription.hpp"
#include "platform/async/weak_ptr.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace tarvik::kit {

class PopoverController;

/// The menu panel of a dropdown or a context menu and the controller it answers to: the
/// caller's, or one the host makes and owns. The controller's close reaches `close`, its
/// show the owner's open handler; every open and close is reported back to it. A caller's
/// controller is detached on release but never disposed.
class MenuPanelHost {
 public:
  MenuPanelHost() = default;
  MenuPanelHost(const MenuPanelHost&) = delete;
  MenuPanelHost& operator=(const MenuPanelHost&) = delete;
  /// The owner releases the host when it is disposed; a host that was never released
  /// touches no controller here (a caller's may already be gone).
  ~MenuPanelHost() = default;

  /// Takes `given` (none: a new owned controller) and attaches the handlers.
  void adopt(PopoverController* given, std::function<void()> openHandler);
  /// On a new configuration: moves the handlers to `given` when it is not the controller
  /// in use (disposing an owned one it replaces), and rebuilds an open panel.
  void update(PopoverController* given, std::function<void()> openHandler);
  /// Detaches and disposes as above, and removes an open panel without its exit fade.
  void release();

  bool isOpen() const { return static_cast<bool>(handle_); }
  /// Starts closing the open panel; the host counts as closed once closing has started.
  void close();
  /// Shows a menu of `items` (read at every build of the panel) anchored at `anchor`;
  /// choosing an action closes it first. `onChanged` hears when the host opens and closes.
  void show(engine::BuildContext& anchor, engine::Alignment alignment, PopoverShowOptions options,
            std::function<std::vector<MenuEntry>()> items, std::function<void()> onChanged = {});

 private:
  PopoverController* given_ = nullptr;
  PopoverController* controller_ = nullptr;
  std::unique_ptr<PopoverController> owned_;
  PopoverEntryHandle handle_;
  platform::Subscription closing_;
  platform::WeakPtrFactory<MenuPanelHost> weak_{this};
};

}  // namespace tarvik::kit
