#pragma once

#include "app/design/core/styles/core_clickable_style.hpp"
#include "app/design/core/styles/core_focus_outline_style.hpp"

#include "engine/animation/curves.hpp"
#include "engine/gestures/tap.hpp"
#include "engine/semantics/semantics.hpp"
#include "engine/services/mouse_cursor.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

#include <functional>
#include <optional>
#include <string>

namespace tarvik::engine {
class FocusNode;
}

namespace tarvik::kit {

/// The look of a clickable, resolved from the theme and a style.
struct ResolvedClickable {
  /// The kit ring with the style's outline over it; its radius and duration are always set.
  CoreFocusOutlineStyle focusOutlineStyle{};
  double pressedScale = 0.97;
  /// Content shift while pressed, in logical pixels (already scaled by the theme).
  engine::Offset pressedOffset{};
  double disabledOpacity = 0.5;
  /// What other components use for their hover and focus transitions.
  platform::Duration stateDuration{};
  engine::CurveRef pressCurve{};
  platform::Duration pressDuration{};
};

/// Resolves a clickable's look at `context`: the kit's values where `style` leaves a field
/// unset, durations shortened under reduced motion.
ResolvedClickable resolveClickable(engine::BuildContext& context, const std::optional<CoreClickableStyle>& style);

/// The one interaction primitive under every pressable thing of the kit.
///
/// Turns pointer, keyboard (Enter and Space, repeats included) and focus input into
/// callbacks, shrinks (and optionally shifts) its content while pressed, dims when
/// disabled, draws the kit focus ring, and reports every activation to the nearest
/// `ClickableActivationScope`. A second primary tap within 300 ms of the first is a double
/// press when `onDoublePressed` is set; two taps pair only when both times come from the
/// same clock (event timestamps, or the process's own stopwatch for events without one),
/// and a keyboard activation never completes a double press.
class Clickable final : public engine::StatefulWidget {
 public:
  struct Props {
    engine::Key key{};
    engine::WidgetRef child{};
    /// Single press. Without it taps are not recognised and nothing is published.
    std::function<void()> onPressed{};
    std::function<void()> onDoublePressed{};
    std::function<void(bool)> onHover{};
    /// The focus highlight (focused while the keyboard is in use) turned on or off.
    std::function<void(bool)> onFocus{};
    std::function<void(const engine::TapDownDetails&)> onTapDown{};
    std::function<void(const engine::TapUpDetails&)> onTapUp{};
    /// Called after the clickable's own release.
    std::function<void()> onTapCancel{};
    std::function<void(bool)> onPressedChange{};
    bool enabled = true;
    bool focusOutline = true;
    bool isButton = true;
    std::optional<bool> selected{};
    /// Unset: follows `enabled`.
    std::optional<bool> semanticsEnabled{};
    /// What assistive technology takes the control for, said on its focusable node
    /// itself: a role in place of a button's, a name, and a tree item's state and depth.
    engine::SemanticsRole semanticsRole = engine::SemanticsRole::none;
    std::optional<std::string> semanticsLabel{};
    std::optional<bool> semanticsExpanded{};
    std::optional<int> semanticsLevel{};
    /// The pressed look and the tap event for assistive technology.
    bool enableFeedback = true;
    /// Shift by the pressed offset while hovered too.
    bool hoverLift = false;
    /// Supplied node; otherwise the clickable owns one.
    engine::FocusNode* focusNode = nullptr;
    /// Unset: the click cursor, or the forbidden one while disabled.
    std::optional<engine::MouseCursor> mouseCursor{};
    std::optional<CoreClickableStyle> style{};
  };
  explicit Clickable(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
