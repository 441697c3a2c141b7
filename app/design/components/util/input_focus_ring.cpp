#include "app/design/components/util/input_focus_ring.hpp"

#include "engine/focus/focus_manager.hpp"
#include "engine/focus/focus_node.hpp"

namespace tarvik::kit {

void InputFocusRing::adopt(const engine::FocusNode& node) {
  modality_.blur();
  hadFocus_ = node.hasFocus();
  ringAllowed_ = hadFocus_;
}

void InputFocusRing::focusChanged(const engine::FocusNode& node) {
  const bool focused = node.hasFocus();
  if (focused == hadFocus_) return;
  hadFocus_ = focused;
  if (focused) {
    ringAllowed_ = modality_.focus(highlightIsKeyboard(node));
  } else {
    modality_.blur();
    ringAllowed_ = false;
  }
}

bool InputFocusRing::shows(const engine::FocusNode& node) const {
  // The engine switches its highlight mode to touch on every pointer press, mouse
  // included, so the mode is read when focus arrives rather than on every build: a mouse
  // press on a keyboard-focused input must not hide its ring.
  return node.hasFocus() && ringAllowed_;
}

bool InputFocusRing::highlightIsKeyboard(const engine::FocusNode& node) {
  const engine::FocusManager* manager = node.manager();
  return manager && manager->highlightMode() == engine::FocusHighlightMode::traditional;
}

}  // namespace tarvik::kit
