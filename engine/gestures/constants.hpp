#pragma once

#include "engine/services/pointer_event.hpp"

#include <chrono>

namespace tarvik::engine {

using namespace std::chrono_literals;

/// How far a pointer may move and still be a tap.
inline constexpr double kTouchSlop = 18.0;
/// How far a touch must move before it becomes a pan or drag.
inline constexpr double kPanSlop = 36.0;
/// The drag threshold of a mouse or stylus: far less than a finger's, as on native
/// desktops.
inline constexpr double kPrecisePointerPanSlop = 4.0;
inline constexpr double kScaleSlop = 18.0;
/// How far apart two taps of a double tap may be.
inline constexpr double kDoubleTapSlop = 100.0;
/// The second tap of a double tap must go down within this time of the first tap's up.
inline constexpr std::chrono::milliseconds kDoubleTapTimeout = 300ms;
inline constexpr std::chrono::milliseconds kDoubleTapMinTime = 40ms;
/// A press held this long is a long press.
inline constexpr std::chrono::milliseconds kLongPressTimeout = 500ms;
/// A tap reports its down after this long even while the arena is undecided.
inline constexpr std::chrono::milliseconds kPressTimeout = 100ms;
/// Flings slower than this (logical pixels per second) end without momentum.
inline constexpr double kMinFlingVelocity = 50.0;
inline constexpr double kMaxFlingVelocity = 8000.0;

/// The slop after which a drag starts for a device kind.
inline double panSlopFor(PointerDeviceKind kind) {
  return kind == PointerDeviceKind::touch || kind == PointerDeviceKind::unknown ? kPanSlop : kPrecisePointerPanSlop;
}
/// The slop after which a one-axis drag starts.
inline double dragSlopFor(PointerDeviceKind kind) {
  return kind == PointerDeviceKind::touch || kind == PointerDeviceKind::unknown ? kTouchSlop : kPrecisePointerPanSlop;
}

}  // namespace tarvik::engine
