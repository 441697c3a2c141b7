#include "app/design/components/components/infra/clickable.hpp"

#include "app/design/components/components/infra/clickable_activation_scope.hpp"
#include "app/design/components/components/infra/focus_outline.hpp"
#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"
#include "app/design/components/util/motion.hpp"
#include "app/design/core/styles/core_style_resolution.hpp"

#include "engine/animation/animation_controller.hpp"
#include "engine/focus/focus_node.hpp"
#include "engine/widgets/actions.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/focusable_action_detector.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/listener.hpp"
#include "engine/widgets/semantics_widgets.hpp"
#include "engine/widgets/ticker_provider.hpp"
#include "engine/widgets/widgets_binding.hpp"
#include "platform/async/weak_ptr.hpp"

#include <chrono>
#include <map>

namespace tarvik::kit {

namespace clickable_detail {

using namespace std::chrono_literals;
using engine::Offset;

constexpr CoreCubicBezier kPressCurve{0.42, 0, 0.58, 1};

platform::Duration toDuration(std::chrono::microseconds d) {
  return std::chrono::duration_cast<platform::Duration>(d);
}

/// When a press happened, and on which clock: the pointer event's own timestamp, or the
/// process's stopwatch for events that carry none. Times of different clocks never
/// compare.
struct PressTime {
  std::chrono::microseconds time{};
  bool fromEvent = false;
};

/// The stopwatch that times presses whose event has no timestamp; it starts at first use.
std::chrono::microseconds handlingClockElapsed() {
  static const auto start = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
}

/// Scales the content about its centre (and shifts it when `offset` is not zero), easing
/// to each new target. Hit tests follow the transform.
class ClickableFeedback final : public engine::StatefulWidget {
 public:
  struct Props {
    double scale = 1;
    Offset offset{};
    bool translates = false;
    engine::CurveRef curve{};
    platform::Duration duration{};
    engine::WidgetRef child{};
  };
  explicit ClickableFeedback(Props p) : props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

class ClickableFeedbackState final : public engine::State<ClickableFeedback> {
 public:
  void initState() override {
    const auto& p = widget().props;
    controller_ = std::make_shared<engine::AnimationController>(
        tickers_, engine::AnimationController::Options{.value = 1, .duration = p.duration});
    from_ = to_ = Look{p.scale, p.offset};
    ticking_ = controller_->addListener([this] { setState(); });
  }
  void didUpdateWidget(const ClickableFeedback&) override {
    const auto& p = widget().props;
    controller_->setDuration(p.duration);
    const Look target{p.scale, p.offset};
    if (target != to_) {
      from_ = current();
      to_ = target;
      if (p.duration == platform::Duration::zero()) {
        controller_->setValue(1);
      } else {
        controller_->forward(0.0);
      }
    } else if (p.duration == platform::Duration::zero() && controller_->isRunning()) {
      controller_->setValue(1);
    }
  }
  void dispose() override {
    ticking_.cancel();
    controller_->dispose();
  }
  engine::WidgetRef build(engine::BuildContext&) override {
    const Look look = current();
    engine::Matrix4 transform = engine::Matrix4::diagonal3Values(look.scale, look.scale);
    if (widget().props.translates) {
      transform = engine::Matrix4::translationValues(look.offset.dx, look.offset.dy) * transform;
    }
    return engine::Transform({.transform = transform,
                              .alignment = engine::Alignment::center(),
                              .transformHitTests = true,
                              .child = widget().props.child});
  }

 private:
  struct Look {
    double scale = 1;
    Offset offset{};
    bool operator==(const Look&) const = default;
  };
  Look current() const {
    const double raw = controller_->value();
    if (raw >= 1) return to_;
    const auto& curve = widget().props.curve;
    const double t = curve ? curve->transform(raw) : raw;
    return {from_.scale + (to_.scale - from_.scale) * t, from_.offset + (to_.offset - from_.offset) * t};
  }

  engine::StateTickerProvider tickers_{*this};
  std::shared_ptr<engine::AnimationController> controller_;
  platform::Subscription ticking_;
  Look from_{}, to_{};
};

std::unique_ptr<engine::StateBase> ClickableFeedback::createState() const {
  return std::make_unique<ClickableFeedbackState>();
}

class ClickableState final : public engine::State<Clickable> {
 public:
  void initState() override { adoptFocusNode(); }

  void didUpdateWidget(const Clickable& old) override {
    if (old.props.focusNode == widget().props.focusNode) return;
    // The detector below still holds the old node until it rebuilds with the new one.
    if (ownNode_) retiredNode_ = std::move(ownNode_);
    adoptFocusNode();
  }

  void dispose() override {
    pulses_.clear();
    if (ownNode_) ownNode_->dispose();
  }

  engine::WidgetRef build(engine::BuildContext& context) override {
    const auto& p = widget().props;
    resolved_ = resolveClickable(context, p.style);
    const bool enabled = p.enabled;
    const bool showPressed = enabled && p.enableFeedback && pressed_;
    const bool lifted = showPressed || (p.hoverLift && enabled && p.enableFeedback && hovered_);

    engine::WidgetRef content = ClickableFeedback({.scale = showPressed ? resolved_.pressedScale : 1.0,
                                                   .offset = lifted ? resolved_.pressedOffset : Offset{},
                                                   .translates = resolved_.pressedOffset != Offset{},
                                                   .curve = resolved_.pressCurve,
                                                   .duration = resolved_.pressDuration,
                                                   .child = p.child});
    // Kept while enabled too (at full opacity), so that toggling `enabled` keeps the
    // content's state.
    content = engine::Opacity({.opacity = enabled ? 1.0 : resolved_.disabledOpacity, .child = content});

    auto activate = engine::makeAction<engine::ActivateIntent>(
        platform::bindWeak(weak_.weak(),
                           [](ClickableState& self, const engine::ActivateIntent&) { self.handleKeyboardActivation(); }));
    content = engine::FocusableActionDetector(
        {.enabled = enabled,
         .focusNode = node_,
         .autofocus = false,
         .descendantsAreFocusable = true,
         .descendantsAreTraversable = true,
         .shortcuts = {{engine::SingleActivator{.trigger = engine::LogicalKeyboardKey::enter},
                        engine::intent<engine::ActivateIntent>()},
                       {engine::SingleActivator{.trigger = engine::LogicalKeyboardKey::space},
                        engine::intent<engine::ActivateIntent>()}},
         .actions = {activate},
         .onShowFocusHighlight = [this](bool v) { handleFocusHighlight(v); },
         .onShowHoverHighlight = [this](bool v) { handleHoverHighlight(v); },
         .mouseCursor = p.mouseCursor.value_or(enabled ? engine::SystemMouseCursors::click
                                                       : engine::SystemMouseCursors::forbidden),
         .includeFocusSemantics = true,
         .child = content});

    std::vector<engine::GestureRecognizerFactory> gestures;
    if (enabled) {
      gestures.push_back(engine::GestureRecognizerFactory::of<engine::TapGestureRecognizer>(
          [this](engine::TapGestureRecognizer& tap) {
            const auto& props = widget().props;
            tap.onTap = props.onPressed ? std::function<void()>([this] { handlePressed(pressTime_); }) : nullptr;
            tap.onTapDown = props.onTapDown;
            tap.onTapUp = props.onTapUp;
            tap.onTapCancel = [this] {
              pressedUp();
              if (const auto cancel = widget().props.onTapCancel) cancel();
            };
          }));
    }
    content = engine::RawGestureDetector(
        {.gestures = std::move(gestures), .behavior = engine::HitTestBehavior::translucent, .child = content});

    engine::Listener::Props listener{.behavior = engine::HitTestBehavior::deferToChild, .child = content};
    if (enabled) {
      listener.onPointerDown = [this](const engine::PointerEvent& e) { handlePointerDown(e); };
      listener.onPointerUp = [this](const engine::PointerEvent&) { pressedUp(); };
      listener.onPointerCancel = [this](const engine::PointerEvent&) { pressedUp(); };
    }
    content = engine::Listener(std::move(listener));

    // Assistive technology presses as the keyboard does.
    engine::SemanticsActionHandlers pressing;
    if (enabled && p.onPressed) {
      pressing[engine::SemanticsAction::tap] =
          platform::bindWeak(weak_.weak(), [](ClickableState& self) { self.handleKeyboardActivation(); });
    }
    content = engine::Semantics({.properties = {.role = p.semanticsRole,
                                                .label = p.semanticsLabel,
                                                .enabled = p.semanticsEnabled.value_or(enabled),
                                                .selected = p.selected,
                                                .expanded = p.semanticsExpanded,
                                                .level = p.semanticsLevel,
                                                .button = p.isButton && p.semanticsRole == engine::SemanticsRole::none},
                                 .actions = std::move(pressing),
                                 .child = content});

    if (!p.focusOutline) return content;
    return FocusOutline({.visible = enabled && focused_,
                         .shape = CoreFocusOutlineShape::rectangle,
                         .style = resolved_.focusOutlineStyle,
                         .child = content});
  }

 private:
  void adoptFocusNode() {
    node_ = widget().props.focusNode;
    if (!node_) {
      ownNode_ = std::make_unique<engine::FocusNode>("Clickable");
      node_ = ownNode_.get();
    }
  }

  void handlePointerDown(const engine::PointerEvent& event) {
    if (engine::isPrimaryOnly(event.buttons)) {
      pressTime_ = event.timeStamp != std::chrono::microseconds::zero()
                       ? PressTime{event.timeStamp, true}
                       : PressTime{handlingClockElapsed(), false};
    }
    pressedDown();
  }

  void pressedDown() {
    if (!mounted()) return;
    if (!pressed_) setState([this] { pressed_ = true; });
    if (const auto cb = widget().props.onPressedChange) cb(true);
  }

  void pressedUp() {
    if (!mounted()) return;
    if (pressed_) setState([this] { pressed_ = false; });
    if (const auto cb = widget().props.onPressedChange) cb(false);
  }

  void handlePressed(std::optional<PressTime> at) {
    const auto& p = widget().props;
    if (!p.enabled) return;
    std::optional<std::chrono::microseconds> interval;
    if (at && lastActivation_ && at->fromEvent == lastActivation_->fromEvent) {
      interval = at->time - lastActivation_->time;
    }
    lastActivation_ = at;
    // The double-press window is strictly under 300 ms.
    if (!interval || *interval < std::chrono::microseconds::zero() || *interval > 299'999us) {
      pressCount_ = 1;
    } else {
      ++pressCount_;
    }
    if (pressCount_ == 2 && p.onDoublePressed) {
      pressCount_ = 0;
      const auto onDoublePressed = p.onDoublePressed;
      onDoublePressed();
    } else {
      if (!p.onPressed) return;
      const auto onPressed = p.onPressed;
      const bool feedback = p.enableFeedback;
      onPressed();
      if (feedback && mounted()) {
        if (engine::RenderObject* box = context().findRenderObject()) {
          context().binding().semanticsOwner().sendTapEvent(*box);
        }
      }
    }
    if (mounted()) ClickableActivationScope::activate(context());
  }

  void handleKeyboardActivation() {
    handlePressed(std::nullopt);
    if (!mounted() || !widget().props.enabled) return;
    pressedDown();
    // Each activation ends its own pulse, even when no key-up follows.
    const int id = nextPulse_++;
    pulses_.emplace(id, context().binding().scheduler().clock().callAfter(
                            resolved_.pressDuration, platform::bindWeak(weak_.weak(), [id](ClickableState& self) {
                              self.pulses_.erase(id);
                              self.pressedUp();
                            })));
  }

  void handleHoverHighlight(bool value) {
    if (!mounted()) return;
    if (value != hovered_) setState([&] { hovered_ = value; });
    if (const auto cb = widget().props.onHover) cb(value);
  }

  void handleFocusHighlight(bool value) {
    if (!mounted()) return;
    if (value != focused_) setState([&] { focused_ = value; });
    if (const auto cb = widget().props.onFocus) cb(value);
  }

  engine::FocusNode* node_ = nullptr;
  std::unique_ptr<engine::FocusNode> ownNode_;
  std::unique_ptr<engine::FocusNode> retiredNode_;
  ResolvedClickable resolved_{};
  bool pressed_ = false;
  bool hovered_ = false;
  bool focused_ = false;
  std::optional<PressTime> pressTime_;
  std::optional<PressTime> lastActivation_;
  int pressCount_ = 0;
  std::map<int, platform::Subscription> pulses_;
  int nextPulse_ = 0;
  platform::WeakPtrFactory<ClickableState> weak_{this};
};

}  // namespace clickable_detail

ResolvedClickable resolveClickable(engine::BuildContext& context, const std::optional<CoreClickableStyle>& style) {
  using namespace std::chrono_literals;
  const ThemeData& theme = Theme::of(context);
  const CoreClickableStyle chain = resolveStyleChain(CoreClickableStyle{}, {style});
  const CoreBorderRadius radius = chain.borderRadius.value_or(CoreBorderRadius::circular(4));

  CoreFocusOutlineStyle outline =
      CoreFocusOutlineStyle{.offset = 4, .borderColor = CoreColor(CoreColorToken::focusRing), .width = 2}.merge(
          chain.focusOutline);
  if (!outline.borderRadius) outline.borderRadius = radius;
  outline.duration = std::chrono::duration_cast<std::chrono::microseconds>(resolveMotionDuration(
      context, outline.duration ? clickable_detail::toDuration(*outline.duration) : platform::Duration(150ms)));

  const CoreOffset offset = chain.pressedOffset.value_or(CoreOffset{});
  const double s = theme.scaling();
  const platform::Duration press =
      chain.duration ? clickable_detail::toDuration(*chain.duration) : platform::Duration(100ms);
  return {.focusOutlineStyle = outline,
          .pressedScale = chain.pressedScale.value_or(0.97),
          .pressedOffset = {offset.dx * s, offset.dy * s},
          .disabledOpacity = chain.disabledOpacity.value_or(0.5),
          .stateDuration = resolveMotionDuration(context, 150ms),
          .pressCurve = CoreCubicBezierToToolkit::toValue(clickable_detail::kPressCurve),
          .pressDuration = resolveMotionDuration(context, press)};
}

std::unique_ptr<engine::StateBase> Clickable::createState() const {
  return std::make_unique<clickable_detail::ClickableState>();
}

}  // namespace tarvik::kit
