#pragma once

// Pieces the check box, the radio and the switch share: the rounded wash behind a small
// indicator and the flags a pointer and the keyboard set on it.

#include "engine/animation/curves.hpp"
#include "engine/painting/color.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/widgets/framework.hpp"
#include "platform/async/clock.hpp"

namespace tarvik::kit {

class ThemeData;

/// "on-surface" at rest (alpha 0), hovered (8 %) and pressed (16 %).
struct ChoiceStateColors {
  engine::Color rest{};
  engine::Color hover{};
  engine::Color pressed{};
  /// Pressed wins over hovered; a disabled control always shows the resting colour.
  engine::Color pick(bool enabled, bool hovered, bool pressed) const;
};

ChoiceStateColors resolveChoiceStateColors(const ThemeData& theme);

/// The control's kit standard curve (0.42, 0, 0.58, 1).
engine::CurveRef choiceCurve();

/// `indicator` over a wash of `color` reaching `outset` beyond it on every side; the wash
/// animates its colour over `duration` and takes no pointer input.
engine::WidgetRef withStateLayer(engine::WidgetRef indicator, engine::Color color, double outset,
                                 engine::BorderRadius radius, platform::Duration duration);

/// Hover, press and keyboard-focus flags of a control, each changed only when it differs.
struct ChoiceInteraction {
  bool hovered = false;
  bool pressed = false;
  bool focused = false;
};

}  // namespace tarvik::kit
