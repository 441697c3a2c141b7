#pragma once

#include "platform/base/hash.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tarvik::engine {

/// The meaning of a key under the current keyboard layout. A key that types a character
/// is identified by the code point of its unshifted character, lower-cased (the "A" key
/// is 'a', the digit row's "1" is '1'); other keys have ids in a plane above Unicode.
/// Shortcuts compare logical keys.
struct LogicalKeyboardKey {
  std::uint64_t keyId = 0;

  static constexpr std::uint64_t kUnprintablePlane = 0x0100000000ULL;
  /// The key that types `c` (ASCII letters are folded to lower case).
  static constexpr LogicalKeyboardKey character(char32_t c) {
    if (c >= U'A' && c <= U'Z') c = c - U'A' + U'a';
    return {static_cast<std::uint64_t>(c)};
  }
  constexpr bool isPrintable() const { return keyId < kUnprintablePlane; }
  /// A short human name ("A", "Arrow Down", "F2"), for key hints and diagnostics.
  std::string keyLabel() const;
  constexpr bool operator==(const LogicalKeyboardKey&) const = default;

  static const LogicalKeyboardKey space, enter, numpadEnter, escape, tab, backspace, delete_, insert, home, end,
      pageUp, pageDown, arrowLeft, arrowRight, arrowUp, arrowDown, contextMenu, capsLock, numLock, scrollLock,
      printScreen, pause, shiftLeft, shiftRight, controlLeft, controlRight, altLeft, altRight, metaLeft, metaRight,
      f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f13, f14, f15, f16, f17, f18, f19, f20, f21, f22, f23, f24,
      keyA, keyC, keyV, keyX, keyY, keyZ;
};

namespace detail {
constexpr LogicalKeyboardKey unprintableKey(std::uint64_t n) { return {LogicalKeyboardKey::kUnprintablePlane | n}; }
}  // namespace detail

inline constexpr LogicalKeyboardKey LogicalKeyboardKey::space = character(U' ');
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::enter = detail::unprintableKey(0x0d);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::numpadEnter = detail::unprintableKey(0x20d);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::escape = detail::unprintableKey(0x1b);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::tab = detail::unprintableKey(0x09);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::backspace = detail::unprintableKey(0x08);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::delete_ = detail::unprintableKey(0x7f);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::insert = detail::unprintableKey(0x407);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::home = detail::unprintableKey(0x306);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::end = detail::unprintableKey(0x305);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::pageUp = detail::unprintableKey(0x308);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::pageDown = detail::unprintableKey(0x307);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::arrowLeft = detail::unprintableKey(0x302);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::arrowRight = detail::unprintableKey(0x303);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::arrowUp = detail::unprintableKey(0x304);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::arrowDown = detail::unprintableKey(0x301);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::contextMenu = detail::unprintableKey(0x505);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::capsLock = detail::unprintableKey(0x104);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::numLock = detail::unprintableKey(0x10a);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::scrollLock = detail::unprintableKey(0x10c);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::printScreen = detail::unprintableKey(0x608);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::pause = detail::unprintableKey(0x509);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::shiftLeft = detail::unprintableKey(0x202);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::shiftRight = detail::unprintableKey(0x203);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::controlLeft = detail::unprintableKey(0x200);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::controlRight = detail::unprintableKey(0x201);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::altLeft = detail::unprintableKey(0x204);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::altRight = detail::unprintableKey(0x205);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::metaLeft = detail::unprintableKey(0x206);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::metaRight = detail::unprintableKey(0x207);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f1 = detail::unprintableKey(0x801);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f2 = detail::unprintableKey(0x802);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f3 = detail::unprintableKey(0x803);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f4 = detail::unprintableKey(0x804);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f5 = detail::unprintableKey(0x805);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f6 = detail::unprintableKey(0x806);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f7 = detail::unprintableKey(0x807);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f8 = detail::unprintableKey(0x808);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f9 = detail::unprintableKey(0x809);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f10 = detail::unprintableKey(0x80a);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f11 = detail::unprintableKey(0x80b);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f12 = detail::unprintableKey(0x80c);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f13 = detail::unprintableKey(0x80d);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f14 = detail::unprintableKey(0x80e);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f15 = detail::unprintableKey(0x80f);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f16 = detail::unprintableKey(0x810);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f17 = detail::unprintableKey(0x811);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f18 = detail::unprintableKey(0x812);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f19 = detail::unprintableKey(0x813);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f20 = detail::unprintableKey(0x814);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f21 = detail::unprintableKey(0x815);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f22 = detail::unprintableKey(0x816);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f23 = detail::unprintableKey(0x817);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::f24 = detail::unprintableKey(0x818);
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::keyA = character(U'a');
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::keyC = character(U'c');
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::keyV = character(U'v');
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::keyX = character(U'x');
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::keyY = character(U'y');
inline constexpr LogicalKeyboardKey LogicalKeyboardKey::keyZ = character(U'z');

/// Where a key sits on the keyboard, whatever the layout: its USB HID usage
/// (page 0x07 in the upper half, for example 0x00070004 for the key labelled A on a US
/// keyboard). Hosts whose scan codes are HID usages (SDL) put them in as they are.
struct PhysicalKeyboardKey {
  std::uint32_t usbHidUsage = 0;
  static constexpr PhysicalKeyboardKey fromHidUsage(std::uint32_t usage) { return {0x00070000u | (usage & 0xffffu)}; }
  constexpr bool operator==(const PhysicalKeyboardKey&) const = default;
};

/// Modifier keys held (and lock states) at a key event.
struct KeyModifiers {
  bool shift = false;
  bool control = false;
  bool alt = false;
  bool meta = false;
  bool capsLock = false;
  bool numLock = false;
  /// Whether any of Shift, Control, Alt and Meta is held.
  bool any() const { return shift || control || alt || meta; }
  bool operator==(const KeyModifiers&) const = default;
};

enum class KeyEventType { down, repeat, up };

/// One key event. A key goes down, may repeat while held, and goes up.
struct KeyEvent {
  KeyEventType type = KeyEventType::down;
  LogicalKeyboardKey logicalKey{};
  PhysicalKeyboardKey physicalKey{};
  /// The text the key types on `down` and `repeat` (layout and Shift applied), when it
  /// types one and the host knows it. Typed text itself reaches text fields as text input
  /// events, not through this field.
  std::optional<std::string> character{};
  /// Modifiers held with this event (a modifier's own down already counts it).
  KeyModifiers modifiers{};
  std::chrono::microseconds timeStamp{0};
  bool synthesized = false;

  bool isDownOrRepeat() const { return type != KeyEventType::up; }
  bool operator==(const KeyEvent&) const = default;
};

}  // namespace tarvik::engine

template <>
struct std::hash<tarvik::engine::LogicalKeyboardKey> {
  std::size_t operator()(const tarvik::engine::LogicalKeyboardKey& k) const { return std::hash<std::uint64_t>{}(k.keyId); }
};
