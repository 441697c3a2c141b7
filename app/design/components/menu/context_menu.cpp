#include "app/design/components/menu/context_menu.hpp"

#include "app/design/components/menu/menu_panel_host.hpp"
#include "app/design/components/overlay/popover.hpp"
#include "app/design/components/overlay/popover_overlay.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/injected_cast.hpp"
#include "app/design/core/context_menu/core_context_menu_motion.hpp"

#include "engine/focus/focus_manager.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/overlays/layer_link.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

namespace tarvik::kit {

namespace context_menu_detail {

class OpenContextMenuIntent final : public engine::Intent {};

/// The laid-out render box of `element`, or none.
engine::RenderBox* laidOutBox(engine::Element* element) {
  if (!element || !element->mounted()) return nullptr;
  auto* box = dynamic_cast<engine::RenderBox*>(element->findRenderObject());
  if (!box || !box->attached() || !box->hasSize()) return nullptr;
  return box;
}

class ContextMenuState final : public engine::State<ContextMenu> {
 public:
  void initState() override { host_.adopt(widget().props.controller, openHandler()); }
  // An open menu shows new entries in place.
  void didUpdateWidget(const ContextMenu&) override { host_.update(widget().props.controller, openHandler()); }
  void dispose() override { host_.release(); }

  engine::WidgetRef build(engine::BuildContext& context) override {
    Theme::of(context);
    const bool enabled = widget().props.enabled;
    engine::ShortcutMap shortcuts;
    if (enabled) {
      shortcuts = {{engine::SingleActivator{.trigger = engine::LogicalKeyboardKey::contextMenu, .includeRepeats = false},
                    engine::intent<OpenContextMenuIntent>()},
                   {engine::SingleActivator{.trigger = engine::LogicalKeyboardKey::f10, .shift = true,
                                            .includeRepeats = false},
                    engine::intent<OpenContextMenuIntent>()}};
    }
    std::vector<engine::GestureRecognizerFactory> gestures;
    gestures.push_back(engine::GestureRecognizerFactory::of<engine::TapGestureRecognizer>(
        [this, enabled](engine::TapGestureRecognizer& tap) {
          tap.onSecondaryTapDown = enabled ? std::function<void(const engine::TapDownDetails&)>(
                                                 [this](const engine::TapDownDetails& d) { handleTrigger(d.position.global); })
                                           : nullptr;
        }));
    return engine::Shortcuts(
        {.shortcuts = std::move(shortcuts),
         .debugLabel = "ContextMenu",
         .child = engine::Actions(
             {.actions = {engine::makeAction<OpenContextMenuIntent>(
                  [this](const OpenContextMenuIntent&) { handleKeyboardTrigger(); })},
              .child = engine::RawGestureDetector({.gestures = std::move(gestures),
                                                   .behavior = engine::HitTestBehavior::translucent,
                                                   .child = widget().props.child})})});
  }

 private:
  std::function<void()> openHandler() {
    return platform::bindWeak(weak_.weak(), [](ContextMenuState& self) { self.handleControllerOpen(); });
  }

  void handleTrigger(engine::Offset globalPosition) {
    if (!widget().props.enabled) return;
    if (host_.isOpen()) {
      host_.close();
    } else {
      handleOpen(globalPosition);
    }
  }

  void handleKeyboardTrigger() {
    engine::FocusNode* focus = context().binding().focusManager().primaryFocus();
    engine::RenderBox* box = laidOutBox(focus ? focus->context() : nullptr);
    if (!box) box = laidOutBox(&context());
    if (!box) return;
    handleTrigger(box->localToGlobal(engine::Offset{box->size().width / 2, box->size().height / 2}));
  }

  void handleControllerOpen() {
    if (engine::RenderBox* box = laidOutBox(&context())) {
      handleOpen(box->localToGlobal(engine::Offset{box->size().width / 2, box->size().height / 2}));
    }
  }

  void handleOpen(engine::Offset globalPosition) {
    if (!widget().props.enabled || host_.isOpen()) return;
    engine::RenderBox* box = laidOutBox(&context());
    if (!box) return;
    // The panel's top-left corner lands on the pointer.
    const engine::Offset origin = box->localToGlobal(engine::Offset{});
    const ResolvedContextMenu resolved = resolveContextMenu(context());
    host_.show(context(), engine::Alignment::topLeft(),
               {.anchorAlignment = engine::Alignment::topLeft(),
                .dismissDuration = resolved.popup.dismissDuration,
                .fitViewportHeight = true,
                .offset = globalPosition - origin,
                .showDuration = resolved.popup.showDuration},
               [weak = weak_.weak()] {
                 const ContextMenuState* self = weak.get();
                 return self ? self->widget().props.items : std::vector<MenuEntry>{};
               });
  }

  MenuPanelHost host_;
  platform::WeakPtrFactory<ContextMenuState> weak_{this};
};

}  // namespace context_menu_detail

ResolvedContextMenu resolveContextMenu(engine::BuildContext& context) {
  return {.popup = resolvePopup(context), .radius = 16 * Theme::of(context).scaling()};
}

ResolvedContextMenuLift resolveContextMenuLift(engine::BuildContext& context, const ResolvedContextMenu& menu,
                                               double progress) {
  const ThemeData& theme = Theme::of(context);
  const CoreContextMenuMotionStyle motion{};
  const auto color = [&](CoreColorToken t) {
    return CoreColorToToolkit::toValue(theme.colorScheme().resolve(CoreColor(t)));
  };
  return {.scale = CoreContextMenuLift::scale(motion, progress),
          .dimColor = color(CoreColorToken::scrim).scaleAlpha(CoreContextMenuLift::dim(motion, progress)),
          .shadows = CoreShadowLayersToToolkit::toValue(CoreContextMenuLift::cast(motion, progress),
                                                        color(CoreColorToken::shadow), theme.geometry()),
          .radius = menu.radius};
}

engine::WidgetRef ContextMenuLiftLayer::build(engine::BuildContext& context) const {
  const ResolvedContextMenuLift r = resolveContextMenuLift(context, props.menuStyle, props.progress);
  engine::WidgetRef lifted = engine::CompositedTransformFollower(
      {.link = props.link,
       .showWhenUnlinked = false,
       .child = engine::Transform::scale(
           r.scale, InjectedCast({.shadows = r.shadows,
                                  .borderRadius = engine::BorderRadius::circular(r.radius),
                                  .visible = true,
                                  .child = engine::SizedBox({.width = props.size.width,
                                                             .height = props.size.height,
                                                             .child = props.child})}))});
  return engine::IgnorePointer({.child = engine::ExcludeFocus({.child = engine::ExcludeSemantics(
      {.child = engine::Stack(
           {.fit = engine::StackFit::expand,
            .clipBehavior = engine::Clip::hardEdge,
            .children = {engine::ColoredBox({.color = r.dimColor}),
                         engine::Positioned({.left = 0,
                                             .top = 0,
                                             .width = props.size.width,
                                             .height = props.size.height,
                                             .child = lifted})}})})})});
}

std::unique_ptr<engine::StateBase> ContextMenu::createState() const {
  return std::make_unique<context_menu_detail::ContextMenuState>();
}

}  // namespace tarvik::kit
