#pragma once

#include "app/design/core/layout/core_navigation_geometry.hpp"

namespace tarvik::engine {
class FocusNode;
}

namespace tarvik::kit {

/// The focus-ring policy of one text input: the ring shows only for focus that came from
/// the keyboard. A click that focuses the input shows none; Tab does. Once shown, the ring
/// stays until focus changes, also through later mouse presses on the input.
///
/// The input calls `adopt` when it takes a focus node, `focusChanged` from the node's
/// listener and `pointerDown` when a pointer presses it, and asks `shows` when it builds.
class InputFocusRing {
 public:
  void adopt(const engine::FocusNode& node);
  void focusChanged(const engine::FocusNode& node);
  /// A pointer pressed the input; the next focus it gets shows no ring.
  bool pointerDown() { return modality_.pointerDown(); }
  bool shows(const engine::FocusNode& node) const;

  /// Whether focus of `node`'s tree is shown the keyboard way right now.
  static bool highlightIsKeyboard(const engine::FocusNode& node);

 private:
  CoreInputFocusModality modality_;
  bool hadFocus_ = false;
  bool ringAllowed_ = false;
};

}  // namespace tarvik::kit
