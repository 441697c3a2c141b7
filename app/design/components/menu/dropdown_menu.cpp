#include "app/design/components/menu/dropdown_menu.hpp"

#include "app/design/components/components/infra/clickable_activation_scope.hpp"
#include "app/design/components/menu/popover_controller_binding.hpp"
#include "app/design/components/menu/trigger_tap_detector.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/design/components/overlay/popover_overlay.hpp"

#include "engine/widgets/actions.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/basic.hpp"
#include "platform/async/weak_ptr.hpp"

namespace tarvik::kit {

namespace dropdown_menu_detail {

constexpr CorePopoverPlacement kPlacement = CorePopoverPlacement::bottomStart;

class DropdownMenuState final : public engine::State<DropdownMenu> {
 public:
  void initState() override { binding_.adopt(widget().props.controller, closeHandler(), openHandler()); }

  void didUpdateWidget(const DropdownMenu&) override {
    binding_.update(widget().props.controller, closeHandler(), openHandler());
    // The panel builds from the current items.
    if (handle_) handle_.markNeedsBuild();
  }

  void dispose() override {
    binding_.release();
    closing_ = {};
    if (handle_) handle_.dismissImmediately();
    handle_ = {};
  }

  engine::WidgetRef build(engine::BuildContext&) override {
    const bool open = static_cast<bool>(handle_);
    engine::WidgetRef trigger = engine::Semantics(
        {.properties = {.expanded = open, .button = true}, .child = widget().props.child});
    trigger = TriggerTapDetector({.onTap = [this] { handleToggle(); }, .child = trigger});
    trigger = engine::MouseRegion({.cursor = engine::SystemMouseCursors::click, .opaque = true, .child = trigger});
    trigger = ClickableActivationScope({.onActivate = [this] { handleOpen(); }, .child = trigger});
    // The assistive tap runs the trigger's own action (the node below keeps it) and opens.
    trigger = engine::Semantics({.actions = {{engine::SemanticsAction::tap, [this] { handleOpen(); }}}, .child = trigger});
    // Enter or Space on a focused trigger that has no action of its own opens the menu; a
    // kit button's own activation reaches the activation scope instead.
    return engine::Actions(
        {.actions = {engine::makeAction<engine::ActivateIntent>([this](const engine::ActivateIntent&) { handleOpen(); })},
         .child = trigger});
  }

 private:
  std::function<void()> closeHandler() {
    return [this] { handleClose(); };
  }
  std::function<void()> openHandler() {
    return [this] { handleOpen(); };
  }

  void handleToggle() {
    if (handle_) {
      handleClose();
    } else {
      handleOpen();
    }
  }

  void handleOpen() {
    if (!mounted() || handle_) return;
    const ResolvedDropdownMenu resolved = resolveDropdownMenu(context());
    binding_.controller().notifyOpenChanged(true);
    const PopoverEntryHandle handle = PopoverOverlayHandler::show(
        CorePopoverPlacementToolkitExt::toPopoverAlignment(kPlacement),
        [weak = weak_.weak()](engine::BuildContext&) -> engine::WidgetRef {
          DropdownMenuState* self = weak.get();
          if (!self) return engine::SizedBox::shrink();
          return Menu({.items = self->widget().props.items,
                       .style = CoreMenuStyle{},
                       .onClose = [weak] {
                         if (auto* s = weak.get()) s->handleClose();
                       }});
        },
        context(),
        {.anchorAlignment = CorePopoverPlacementToolkitExt::toAnchorAlignment(kPlacement),
         .dismissDuration = resolved.popup.dismissDuration,
         .fitViewportHeight = true,
         .follow = false,
         .offset = CorePopoverPlacementToolkitExt::toPopoverOffset(kPlacement, resolved.gap),
         .showDuration = resolved.popup.showDuration});
    setState([&] { handle_ = handle; });
    closing_ = handle.future().whenComplete([this, handle] {
      if (!mounted()) return;
      if (handle_ == handle) setState([&] { handle_ = {}; });
      binding_.controller().notifyOpenChanged(false);
    });
  }

  void handleClose() {
    if (handle_) handle_.close();
  }

  PopoverControllerBinding binding_;
  PopoverEntryHandle handle_;
  platform::Subscription closing_;
  platform::WeakPtrFactory<DropdownMenuState> weak_{this};
};

}  // namespace dropdown_menu_detail

ResolvedDropdownMenu resolveDropdownMenu(engine::BuildContext& context) {
  return {.popup = resolvePopup(context), .gap = 4, .menuStyle = CoreMenuStyle{}};
}

std::unique_ptr<engine::StateBase> DropdownMenu::createState() const {
  return std::make_unique<dropdown_menu_detail::DropdownMenuState>();
}

}  // namespace tarvik::kit
