#include "app/design/components/menu/dropdown_menu.hpp"

#include "app/design/components/components/infra/clickable_activation_scope.hpp"
#include "app/design/components/menu/menu_panel_host.hpp"
#include "app/design/components/menu/trigger_tap_detector.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/design/components/overlay/popover_overlay.hpp"

#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "platform/async/weak_ptr.hpp"

namespace tarvik::kit {

namespace dropdown_menu_detail {

constexpr CorePopoverPlacement kPlacement = CorePopoverPlacement::bottomStart;

class DropdownMenuState final : public engine::State<DropdownMenu> {
 public:
  void initState() override { host_.adopt(widget().props.controller, openHandler()); }
  void didUpdateWidget(const DropdownMenu&) override { host_.update(widget().props.controller, openHandler()); }
  void dispose() override { host_.release(); }

  engine::WidgetRef build(engine::BuildContext&) override {
    engine::WidgetRef trigger = engine::Semantics(
        {.properties = {.expanded = host_.isOpen(), .button = true}, .child = widget().props.child});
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
  std::function<void()> openHandler() {
    return platform::bindWeak(weak_.weak(), [](DropdownMenuState& self) { self.handleOpen(); });
  }

  void handleToggle() {
    if (host_.isOpen()) {
      host_.close();
    } else {
      handleOpen();
    }
  }

  void handleOpen() {
    if (!mounted() || host_.isOpen()) return;
    const ResolvedDropdownMenu resolved = resolveDropdownMenu(context());
    host_.show(context(), CorePopoverPlacementToolkitExt::toPopoverAlignment(kPlacement),
               {.anchorAlignment = CorePopoverPlacementToolkitExt::toAnchorAlignment(kPlacement),
                .dismissDuration = resolved.popup.dismissDuration,
                .fitViewportHeight = true,
                .follow = false,
                .offset = CorePopoverPlacementToolkitExt::toPopoverOffset(kPlacement, resolved.gap),
                .showDuration = resolved.popup.showDuration},
               [weak = weak_.weak()] {
                 const DropdownMenuState* self = weak.get();
                 return self ? self->widget().props.items : std::vector<MenuEntry>{};
               },
               platform::bindWeak(weak_.weak(), [](DropdownMenuState& self) {
                 // The trigger announces whether it is expanded.
                 if (self.mounted()) self.setState();
               }));
  }

  MenuPanelHost host_;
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
