#include "engine/services/key_event.hpp"

#include "platform/text/utf8.hpp"

#include <array>
#include <utility>

namespace tarvik::engine {

std::string LogicalKeyboardKey::keyLabel() const {
  if (isPrintable()) {
    if (keyId == U' ') return "Space";
    std::string out;
    char32_t c = static_cast<char32_t>(keyId);
    if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    platform::appendUtf8(out, c);
    return out;
  }
  static const std::array<std::pair<LogicalKeyboardKey, const char*>, 30> names{{
      {enter, "Enter"}, {numpadEnter, "Numpad Enter"}, {escape, "Escape"}, {tab, "Tab"}, {backspace, "Backspace"},
      {delete_, "Delete"}, {insert, "Insert"}, {home, "Home"}, {end, "End"}, {pageUp, "Page Up"},
      {pageDown, "Page Down"}, {arrowLeft, "Arrow Left"}, {arrowRight, "Arrow Right"}, {arrowUp, "Arrow Up"},
      {arrowDown, "Arrow Down"}, {contextMenu, "Context Menu"}, {capsLock, "Caps Lock"}, {numLock, "Num Lock"},
      {scrollLock, "Scroll Lock"}, {printScreen, "Print Screen"}, {pause, "Pause"}, {shiftLeft, "Shift Left"},
      {shiftRight, "Shift Right"}, {controlLeft, "Control Left"}, {controlRight, "Control Right"},
      {altLeft, "Alt Left"}, {altRight, "Alt Right"}, {metaLeft, "Meta Left"}, {metaRight, "Meta Right"},
      {space, "Space"},
  }};
  for (const auto& [key, name] : names)
    if (key == *this) return name;
  if (keyId >= f1.keyId && keyId <= f24.keyId) return "F" + std::to_string(keyId - f1.keyId + 1);
  return "Key " + std::to_string(keyId & 0xffffffffULL);
}

}  // namespace tarvik::engine
