#include "app/design/components/form/toggle.hpp"

#include "app/design/components/components/infra/clickable.hpp"
#include "app/design/components/components/infra/focus_outline.hpp"
#include "app/design/components/components/infra/outlined_container.hpp"
#include "app/design/components/components/infra/touch_target.hpp"
#include "app/design/components/form/choice_parts.hpp"
#include "app/design/components/form/form_field.hpp"
#include "app/design/components/form/toggle_style.hpp"
#include "app/design/components/layout/stacks.hpp"
#include "app/design/components/util/motion.hpp"

#include "engine/animation/animation_controller.hpp"
#include "engine/overlays/layer_link.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/container.hpp"
#include "engine/widgets/implicit_animations.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

#include <chrono>
#include <memory>

namespace tarvik::kit {

namespace toggle_detail {

using namespace std::chrono_literals;

class ToggleState final : public engine::State<Toggle>, public FormValueSupplier<bool> {
 public:
  void initState() override { setFormValue(widget().props.value); }

  void didChangeDependencies() override {
    formDidChangeDependencies(context(), true);
    // Reduced motion switched on mid-run: no lens.
    if (lens_ && resolveMotionDuration(context(), 100ms) == platform::Duration::zero()) lens_->stop();
  }

  void didUpdateWidget(const Toggle& old) override {
    if (old.props.value == widget().props.value) return;
    setFormValue(widget().props.value);
    if (lensArmed_) {
      startLens();
    } else if (lens_) {
      lens_->stop();
    }
  }

  void dispose() override {
    lensValue_.cancel();
    lensStatus_.cancel();
    if (lens_) lens_->dispose();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const Toggle::Props& p = widget().props;
    const ResolvedToggle r = resolveToggle(context, p.size, p.style);
    const bool enabled = isEnabled();
    const bool on = p.value;

    const CoreOutlinedContainerStyle& track =
        !enabled          ? (on ? r.onDisabledTrackStyle : r.offDisabledTrackStyle)
        : flags_.pressed  ? (on ? r.onPressedTrackStyle : r.offPressedTrackStyle)
        : flags_.hovered  ? (on ? r.onHoverTrackStyle : r.offHoverTrackStyle)
                          : (on ? r.onTrackStyle : r.offTrackStyle);
    const engine::Color thumbColor =
        enabled ? (on ? r.onThumbColor : r.offThumbColor) : (on ? r.onDisabledThumbColor : r.offDisabledThumbColor);

    engine::WidgetRef thumb = engine::CompositedTransformTarget(
        {.link = &thumbLink_,
         .child = engine::Container({.width = r.thumbSize,
                                     .height = r.thumbSize,
                                     .decoration = engine::BoxDecoration{.color = thumbColor,
                                                                         .boxShadow = r.thumbShadows,
                                                                         .shape = engine::BoxShape::circle}})});
    const double thumbSize = r.thumbSize;
    engine::WidgetRef slider = engine::TweenAnimationBuilder<double>(
        {.value = on ? r.thumbOnOffset : r.thumbOffOffset,
         .duration = r.duration,
         .curve = r.curve,
         .builder = [thumbSize](engine::BuildContext&, const double& left, const engine::WidgetRef& child) -> engine::WidgetRef {
           return Position({.top = 0, .bottom = 0, .left = left, .width = thumbSize, .child = child});
         },
         .child = thumb});
    engine::WidgetRef body = OutlinedContainer(
        {.style = track,
         .role = CoreSurfaceRole::content,
         .child = engine::Padding({.padding = r.trackPadding,
                                   .child = Stacks({.alignment = CoreAlignment{-1, -1},
                                                    .fit = CoreStackFit::loose,
                                                    .clip = CoreClipBehavior::hardEdge,
                                                    .children = {slider}})})});

    engine::WidgetList layers{body};
    if (enabled && r.duration > platform::Duration::zero() && lens_ && lens_->isRunning()) {
      layers.push_back(Position(
          {.top = 0,
           .left = 0,
           .child = engine::IgnorePointer(
               {.child = engine::CompositedTransformFollower(
                    {.link = &thumbLink_,
                     .showWhenUnlinked = true,
                     .offset = {r.lensOffsetX - r.trackPadding.left, r.lensOffsetY - r.trackPadding.top},
                     .child = engine::Opacity({.opacity = r.lensOpacity.at(lens_->value()),
                                               .child = OutlinedContainer({.style = r.lensStyle,
                                                                           .role = CoreSurfaceRole::functional})})})})}));
    }
    engine::WidgetRef content = FocusOutline(
        {.visible = enabled && flags_.focused,
         .shape = CoreFocusOutlineShape::rectangle,
         .style = r.focusOutlineStyle,
         .child = Stacks({.alignment = CoreAlignment{-1, -1},
                          .fit = CoreStackFit::loose,
                          .clip = CoreClipBehavior::none,
                          .children = std::move(layers)})});
    content = engine::Row({.mainAxisSize = engine::MainAxisSize::min, .children = {content}});
    content = Clickable({.child = content,
                         .onPressed = enabled ? std::function<void()>([this] { handleTap(); }) : nullptr,
                         .onHover = [this](bool v) { setFlag(&ChoiceInteraction::hovered, v); },
                         .onFocus = [this](bool v) { setFlag(&ChoiceInteraction::focused, v); },
                         .onPressedChange = [this](bool v) { setFlag(&ChoiceInteraction::pressed, v); },
                         .enabled = enabled,
                         .focusOutline = false,
                         .isButton = false,
                         .enableFeedback = enabled,
                         .style = r.clickableStyle});
    content = engine::Semantics({.properties = {.label = p.label, .toggled = on}, .child = content});
    return TouchTarget({.minimum = 24, .child = content});
  }

  /// Whether the lens is drawn now (for tests).
  bool lensVisible() const { return lens_ && lens_->isRunning(); }
  double lensOpacity() const { return lens_ ? LensOpacity{}.at(lens_->value()) : 0; }

 private:
  bool isEnabled() const { return widget().props.enabled.value_or(static_cast<bool>(widget().props.onChanged)); }

  void handleTap() {
    const auto& onChanged = widget().props.onChanged;
    if (!onChanged) return;
    armLens();
    onChanged(!widget().props.value);
  }

  // Armed until the end of the frame the activation lands in: only a parent that applies
  // the new value in that frame gets the lens.
  void armLens() {
    setState([&] { lensArmed_ = true; });
    context().binding().scheduler().addPostFrameCallback([weak = weak_.weak()] {
      if (ToggleState* self = weak.get()) self->lensArmed_ = false;
    });
  }

  void startLens() {
    const platform::Duration duration = resolveMotionDuration(context(), 100ms);
    if (!isEnabled() || duration == platform::Duration::zero()) return;
    if (!lens_) {
      lens_ = std::make_shared<engine::AnimationController>(tickers_);
      lensValue_ = lens_->addListener([this] { setState(); });
      lensStatus_ = lens_->addStatusListener([this](engine::AnimationStatus status) {
        if (status == engine::AnimationStatus::completed && mounted()) setState();
      });
    }
    lens_->setDuration(duration);
    lens_->forward(0.0);
  }

  void setFlag(bool ChoiceInteraction::*flag, bool value) {
    if (flags_.*flag != value) setState([&] { flags_.*flag = value; });
  }

  ChoiceInteraction flags_;
  engine::LayerLink thumbLink_;
  engine::StateTickerProvider tickers_{*this};
  std::shared_ptr<engine::AnimationController> lens_;
  platform::Subscription lensValue_, lensStatus_;
  bool lensArmed_ = false;
  platform::WeakPtrFactory<ToggleState> weak_{this};
};

}  // namespace toggle_detail

std::unique_ptr<engine::StateBase> Toggle::createState() const { return std::make_unique<toggle_detail::ToggleState>(); }

}  // namespace tarvik::kit
