#pragma once

#include "engine/foundation/geometry.hpp"
#include "engine/foundation/matrix4.hpp"

#include <chrono>
#include <optional>

namespace tarvik::engine {

/// What produced a pointer event.
enum class PointerDeviceKind { mouse, touch, stylus, invertedStylus, trackpad, unknown };

/// The phase a pointer event reports.
///
/// A mouse is `added` when it enters the window and `removed` when it leaves; between
/// those it `hover`s while no button is held. A contact (a touch, or a mouse with a
/// button held) goes `down`, `move`s and ends with `up` or `cancel`. `scroll` is a wheel
/// or discrete scroll step at the pointer's position. The `panZoom` phases are a
/// trackpad gesture with two fingers (pan, pinch, rotate) that is not tied to a contact.
enum class PointerEventKind { added, removed, hover, down, move, up, cancel, scroll, panZoomStart, panZoomUpdate, panZoomEnd };

/// Button bits of `PointerEvent::buttons`.
inline constexpr int kPrimaryButton = 0x01;
inline constexpr int kSecondaryButton = 0x02;
inline constexpr int kMiddleButton = 0x04;
inline constexpr int kBackButton = 0x08;
inline constexpr int kForwardButton = 0x10;

/// Pixels one notch of a plain mouse wheel scrolls; hosts that only know notches multiply by it.
inline constexpr double kWheelNotchPixels = 50.0;

/// One pointer event. Hosts fill the global fields in logical pixels of the window;
/// routing fills `localPosition` and `localDelta` for each target from the transform of
/// its hit-test entry.
struct PointerEvent {
  PointerEventKind kind = PointerEventKind::hover;
  /// Time of the event on the clock of the dispatcher (`PlatformDispatcher::clock`).
  std::chrono::microseconds timeStamp{0};
  /// Identifies one contact from down to up or cancel; hosts number contacts
  /// increasingly. Hover and scroll events carry the device's last contact number.
  int pointer = 0;
  /// Identifies the device (one mouse, one touch screen finger slot, ...).
  int device = 0;
  PointerDeviceKind deviceKind = PointerDeviceKind::mouse;
  /// Position in the window, logical pixels.
  Offset position{};
  /// Movement since the device's previous event.
  Offset delta{};
  /// Buttons held after this event (bits above); for `down` it includes the pressed button.
  int buttons = 0;
  /// For `scroll`: how far to scroll, in logical pixels; positive `dy` moves towards the
  /// end of the content (what a wheel turned towards the user does). Hosts turn a
  /// vertical wheel turned with Shift held into horizontal scrolling (`dx`), as desktops
  /// do, and pass trackpad scrolling as scroll events with fractional deltas.
  Offset scrollDelta{};
  /// For `panZoomUpdate`: the total pan, scale and rotation since `panZoomStart`.
  Offset pan{};
  double scale = 1.0;
  double rotation = 0.0;
  /// Made up by the engine (for example a hover after a layout change), not by a device.
  bool synthesized = false;

  /// Filled by routing: the position and delta in the target's own coordinates.
  Offset localPosition{};
  Offset localDelta{};
  /// The transform from global to the target's coordinates that produced the local
  /// fields (none: local equals global).
  std::optional<Matrix4> transform{};

  bool isDown() const { return kind == PointerEventKind::down; }
  bool isUp() const { return kind == PointerEventKind::up; }
  bool isMove() const { return kind == PointerEventKind::move; }
  bool isCancel() const { return kind == PointerEventKind::cancel; }
  bool isScroll() const { return kind == PointerEventKind::scroll; }
  /// This event seen through `transform` (global to local); the local fields are set.
  PointerEvent transformed(const std::optional<Matrix4>& toLocal) const;
};

/// Whether `buttons` holds exactly the primary button.
inline bool isPrimaryOnly(int buttons) { return buttons == kPrimaryButton; }

}  // namespace tarvik::engine
