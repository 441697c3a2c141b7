#include "app/design/components/menu/menu_panel_host.hpp"

#include "app/design/components/overlay/popover.hpp"

#include "engine/widgets/basic.hpp"

namespace tarvik::kit {

void MenuPanelHost::adopt(PopoverController* given, std::function<void()> openHandler) {
  given_ = given;
  if (given) {
    controller_ = given;
  } else {
    owned_ = std::make_unique<PopoverController>();
    controller_ = owned_.get();
  }
  controller_->attachHandlers(platform::bindWeak(weak_.weak(), [](MenuPanelHost& self) { self.close(); }),
                              std::move(openHandler));
}

void MenuPanelHost::update(PopoverController* given, std::function<void()> openHandler) {
  if (given != given_) {
    if (controller_) controller_->detachHandlers();
    if (owned_) owned_->dispose();
    owned_.reset();
    adopt(given, std::move(openHandler));
  }
  if (handle_) handle_.markNeedsBuild();
}

void MenuPanelHost::release() {
  if (controller_) {
    controller_->detachHandlers();
    if (owned_) owned_->dispose();
  }
  owned_.reset();
  controller_ = nullptr;
  given_ = nullptr;
  closing_ = {};
  if (handle_) handle_.dismissImmediately();
  handle_ = {};
}

void MenuPanelHost::close() {
  if (handle_) handle_.close();
}

void MenuPanelHost::show(engine::BuildContext& anchor, engine::Alignment alignment, PopoverShowOptions options,
                         std::function<std::vector<MenuEntry>()> items, std::function<void()> onChanged) {
  if (handle_ || !controller_) return;
  controller_->notifyOpenChanged(true);
  const PopoverEntryHandle handle = PopoverOverlayHandler::show(
      alignment,
      [weak = weak_.weak(), items = std::move(items)](engine::BuildContext&) -> engine::WidgetRef {
        if (!weak.get()) return engine::SizedBox::shrink();
        return Menu({.items = items(),
                     .style = CoreMenuStyle{},
                     .onClose = platform::bindWeak(weak, [](MenuPanelHost& self) { self.close(); })});
      },
      anchor, std::move(options));
  handle_ = handle;
  if (onChanged) onChanged();
  // Whatever closed the panel; a newer panel is never forgotten.
  closing_ = handle.future().whenComplete(
      platform::bindWeak(weak_.weak(), [handle, onChanged = std::move(onChanged)](MenuPanelHost& self) {
        if (self.handle_ == handle) self.handle_ = {};
        if (self.controller_) self.controller_->notifyOpenChanged(false);
        if (onChanged) onChanged();
      }));
}

}  // namespace tarvik::kit
