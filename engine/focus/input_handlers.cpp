#include "engine/focus/input_handlers.hpp"

#include "engine/focus/focus_manager.hpp"
#include "engine/gestures/gesture_binding.hpp"

namespace tarvik::engine {

void installInputHandlers(WidgetsBinding& binding) {
  GestureBinding::of(binding);
  FocusManager::of(binding);
}

}  // namespace tarvik::engine
