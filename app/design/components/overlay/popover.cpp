#include "app/design/components/overlay/popover.hpp"

#include "app/design/components/components/infra/popup.hpp"
#include "app/design/components/components/infra/surface_blur.hpp"
#include "app/design/components/menu/trigger_tap_detector.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"
#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/semantics_widgets.hpp"

#include <algorithm>
#include <chrono>

namespace tarvik::kit {

// --- controller ---

void PopoverController::show() {
  if (disposed_ || isOpen_) return;
  if (openHandler_) openHandler_();
}

void PopoverController::close() {
  if (disposed_ || !isOpen_) return;
  if (closeHandler_) closeHandler_();
}

void PopoverController::toggle() {
  if (disposed_) return;
  const auto& handler = isOpen_ ? closeHandler_ : openHandler_;
  if (handler) handler();
}

std::function<void()> PopoverController::closeCallback() {
  return [this] { close(); };
}

void PopoverController::notifyOpenChanged(bool open) {
  if (disposed_ || open == isOpen_) return;
  isOpen_ = open;
  notifyListeners();
}

void PopoverController::attachHandlers(std::function<void()> closeHandler, std::function<void()> openHandler) {
  closeHandler_ = std::move(closeHandler);
  openHandler_ = std::move(openHandler);
}

void PopoverController::detachHandlers() {
  closeHandler_ = nullptr;
  openHandler_ = nullptr;
}

void PopoverController::dispose() {
  if (disposed_) return;
  disposed_ = true;
  detachHandlers();
  ChangeNotifier::dispose();
}

// --- style ---

ResolvedPopover resolvePopover(engine::BuildContext& context, const std::optional<CorePopoverStyle>& style) {
  const ThemeData& theme = Theme::of(context);
  const double s = theme.scaling();
  const CorePopoverStyle chain = resolveStyleChain(CorePopoverStyle{}, {style});
  ResolvedPopover r;
  r.offset = chain.offset.value_or(4) * s;
  r.margin = CoreEdgeInsetsToToolkit::toGeometry(CoreEdgeInsets::all(8), theme.geometry()) * s;
  r.showDuration = resolveMotionDuration(context, std::chrono::milliseconds(150));
  r.dismissDuration = resolveMotionDuration(context, std::chrono::milliseconds(100));
  r.triggerSizing = chain.triggerSizing.value_or(CorePopoverTriggerSizing::intrinsic);
  r.popupStyle = CorePopupStyle{.padding = CoreEdgeInsets::all(16), .minWidth = 0}.merge(chain.popupStyle);
  return r;
}

const ThemeData* resolvePopoverPanelTheme(engine::BuildContext& context, const std::optional<CorePopupStyle>&) {
  if (!Theme::maybeOf(context)) return nullptr;
  return &resolveSurfaceTheme(context);
}

// --- view ---

std::unique_ptr<engine::StateBase> Popover::createState() const { return std::make_unique<PopoverState>(); }

void PopoverState::adoptController() {
  if (widget().props.controller) {
    controller_ = widget().props.controller;
  } else {
    ownController_ = std::make_unique<PopoverController>();
    controller_ = ownController_.get();
  }
  controller_->attachHandlers([this] { handleClose(); }, [this] { handleOpen(); });
}

void PopoverState::releaseController() {
  controller_->detachHandlers();
  if (ownController_) {
    ownController_->dispose();
    ownController_.reset();
  }
  controller_ = nullptr;
}

void PopoverState::initState() { adoptController(); }

void PopoverState::didUpdateWidget(const Popover& oldWidget) {
  const Popover::Props& p = widget().props;
  if (p.closeOnAncestorScroll != oldWidget.props.closeOnAncestorScroll && handle_) listenToAncestorScroll();
  if (p.controller != oldWidget.props.controller) {
    releaseController();
    adoptController();
  }
  if (p.content != oldWidget.props.content && handle_) handle_.markNeedsBuild();
}

void PopoverState::dispose() {
  removeScrollListeners();
  closing_.cancel();
  releaseController();
  if (handle_) {
    handle_.dismissImmediately();
    handle_ = {};
  }
}

void PopoverState::handleOpen() {
  if (handle_ || !mounted()) return;
  const Popover::Props& p = widget().props;
  const ResolvedPopover r = resolvePopover(context(), p.style);
  const std::set<CorePopoverCollision> collisions =
      p.collisions.value_or(std::set<CorePopoverCollision>{CorePopoverCollision::flip, CorePopoverCollision::shift});
  const bool flip = collisions.contains(CorePopoverCollision::flip);
  controller_->notifyOpenChanged(true);

  PopoverShowOptions options{
      .allowInvertHorizontal = flip,
      .allowInvertVertical = flip,
      .anchorAlignment = CorePopoverPlacementToolkitExt::toAnchorAlignment(p.placement),
      .consumeOutsideTaps = true,
      .dismissBackdropFocus = true,
      .dismissDuration = r.dismissDuration,
      .margin = r.margin,
      .modal = p.modal,
      .morph = true,
      .morphPanelStyle = r.popupStyle,
      .offset = CorePopoverPlacementToolkitExt::toPopoverOffset(p.placement, r.offset),
      .regionGroupId = &regionGroup_,
      .showDuration = r.showDuration,
      .widthConstraint = p.widthConstraint.value_or(CorePopoverConstraint::flexible),
  };
  // The panel reads the popover's current content each time it builds; a panel that
  // outlives its popover (fading out) keeps what it showed last.
  auto buildPanel = [weak = weak_.weak(), content = p.content, style = p.style](
                        engine::BuildContext& panelContext) -> engine::WidgetRef {
    engine::WidgetRef shown = content;
    std::optional<CorePopoverStyle> shownStyle = style;
    if (PopoverState* self = weak.get(); self && self->mounted()) {
      shown = self->widget().props.content;
      shownStyle = self->widget().props.style;
    }
    return Popup({.children = {shown},
                  .direction = CoreAxis::vertical,
                  .style = resolvePopover(panelContext, shownStyle).popupStyle});
  };
  PopoverEntryHandle handle = PopoverOverlayHandler::show(CorePopoverPlacementToolkitExt::toPopoverAlignment(p.placement),
                                                          std::move(buildPanel), context(), std::move(options));
  setState([&] { handle_ = handle; });
  listenToAncestorScroll();
  closing_ = handle.future().whenComplete([this, handle] {
    removeScrollListeners();
    if (!(handle_ == handle)) return;
    if (!mounted()) {
      handle_ = {};
      return;
    }
    setState([&] { handle_ = {}; });
    controller_->notifyOpenChanged(false);
  });
}

void PopoverState::handleClose() {
  if (handle_) handle_.close();
}

void PopoverState::handleTriggerTap() {
  if (widget().props.trigger != CorePopoverTrigger::click) return;
  if (handle_) handleClose();
  else handleOpen();
}

void PopoverState::listenToAncestorScroll() {
  removeScrollListeners();
  if (!widget().props.closeOnAncestorScroll) return;
  engine::BuildContext* at = &context();
  while (engine::ScrollableState* scrollable = engine::Scrollable::maybeOf(*at)) {
    engine::ScrollPosition* position = &scrollable->position();
    const bool known = std::any_of(scrollPositions_.begin(), scrollPositions_.end(),
                                   [&](const auto& entry) { return entry.first == position; });
    if (!known) scrollPositions_.emplace_back(position, position->addListener([this] { handleClose(); }));
    at = &scrollable->context();
  }
}

void PopoverState::removeScrollListeners() { scrollPositions_.clear(); }

engine::WidgetRef PopoverState::build(engine::BuildContext& context) {
  const Popover::Props& p = widget().props;
  const ResolvedPopover r = resolvePopover(context, p.style);
  engine::WidgetRef trigger = p.child;
  switch (p.trigger) {
    case CorePopoverTrigger::click:
      trigger = TriggerTapDetector({.onTap = [this] { handleTriggerTap(); }, .child = trigger});
      break;
    case CorePopoverTrigger::focus:
      trigger = engine::Focus({.onFocusChange =
                                   [this](bool focused) {
                                     if (focused) handleOpen();
                                     else handleClose();
                                   },
                               .debugLabel = "kuvo-popover-trigger",
                               .child = trigger});
      break;
    case CorePopoverTrigger::hover:
      trigger = engine::MouseRegion({.onEnter = [this](const engine::PointerEvent&) { handleOpen(); },
                                     .onExit = [this](const engine::PointerEvent&) { handleClose(); },
                                     .opaque = true,
                                     .child = trigger});
      break;
    case CorePopoverTrigger::manual: break;
  }
  trigger = engine::TapRegion({.enabled = true, .groupId = &regionGroup_, .child = trigger});
  if (r.triggerSizing == CorePopoverTriggerSizing::intrinsic) {
    trigger = engine::IntrinsicWidth({.child = trigger});
  } else {
    trigger = HugWhenUnbounded({.child = trigger});
  }
  return engine::Semantics(
      {.properties = {.expanded = static_cast<bool>(handle_)}, .container = true, .child = trigger});
}

}  // namespace tarvik::kit
