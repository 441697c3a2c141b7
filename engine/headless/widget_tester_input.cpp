#include "engine/headless/widget_tester.hpp"
#include "engine/widgets/widgets_binding.hpp"

namespace tarvik::engine {

TestGesture::TestGesture(WidgetTester& tester, int pointer, PointerDeviceKind kind, int buttons, Offset position)
    : tester_(tester), pointer_(pointer), kind_(kind), buttons_(buttons), position_(position) {
  tester_.dispatcher().handlePointerEvent({.kind = PointerEventKind::down,
                                           .timeStamp = tester_.now(),
                                           .pointer = pointer_,
                                           .deviceKind = kind_,
                                           .position = position_,
                                           .buttons = buttons_});
}

void TestGesture::moveTo(Offset position) {
  const Offset delta = position - position_;
  position_ = position;
  tester_.dispatcher().handlePointerEvent({.kind = PointerEventKind::move,
                                           .timeStamp = tester_.now(),
                                           .pointer = pointer_,
                                           .deviceKind = kind_,
                                           .position = position_,
                                           .delta = delta,
                                           .buttons = buttons_});
}

void TestGesture::up() {
  tester_.dispatcher().handlePointerEvent({.kind = PointerEventKind::up,
                                           .timeStamp = tester_.now(),
                                           .pointer = pointer_,
                                           .deviceKind = kind_,
                                           .position = position_,
                                           .buttons = 0});
}

void TestGesture::cancel() {
  tester_.dispatcher().handlePointerEvent({.kind = PointerEventKind::cancel,
                                           .timeStamp = tester_.now(),
                                           .pointer = pointer_,
                                           .deviceKind = kind_,
                                           .position = position_,
                                           .buttons = 0});
}

PlatformDispatcher& WidgetTester::dispatcher() { return host_->binding().platformDispatcher(); }

std::chrono::microseconds WidgetTester::now() const {
  return std::chrono::duration_cast<std::chrono::microseconds>(clock_->now().time_since_epoch());
}

void WidgetTester::tap(const Finder& finder, int buttons) { tapAt(getCenter(finder), buttons); }

void WidgetTester::tapAt(Offset position, int buttons, PointerDeviceKind kind) {
  TestGesture g(*this, nextPointer(), kind, buttons, position);
  g.up();
}

void WidgetTester::longPressAt(Offset position, std::chrono::milliseconds duration) {
  TestGesture g(*this, nextPointer(), PointerDeviceKind::mouse, kPrimaryButton, position);
  pump(duration);
  g.up();
}

TestGesture WidgetTester::startGesture(Offset position, PointerDeviceKind kind, int buttons) {
  return TestGesture(*this, nextPointer(), kind, buttons, position);
}

void WidgetTester::drag(const Finder& finder, Offset offset, int steps, PointerDeviceKind kind) {
  dragFrom(getCenter(finder), offset, steps, kind);
}

void WidgetTester::dragFrom(Offset start, Offset offset, int steps, PointerDeviceKind kind) {
  if (steps < 1) steps = 1;
  TestGesture g(*this, nextPointer(), kind, kPrimaryButton, start);
  for (int i = 1; i <= steps; ++i) {
    clock_->advance(std::chrono::milliseconds(16));
    g.moveTo(start + offset * (double(i) / steps));
  }
  g.up();
}

void WidgetTester::scroll(const Finder& finder, Offset scrollDelta) { scrollAt(getCenter(finder), scrollDelta); }

void WidgetTester::scrollAt(Offset position, Offset scrollDelta, PointerDeviceKind kind) {
  dispatcher().handlePointerEvent({.kind = PointerEventKind::scroll,
                                   .timeStamp = now(),
                                   .pointer = lastPointer_,
                                   .deviceKind = kind,
                                   .position = position,
                                   .scrollDelta = scrollDelta});
}

void WidgetTester::hover(Offset position) {
  const Offset delta = mousePosition_ ? position - *mousePosition_ : Offset{};
  const bool first = !mousePosition_;
  mousePosition_ = position;
  dispatcher().handlePointerEvent({.kind = first ? PointerEventKind::added : PointerEventKind::hover,
                                   .timeStamp = now(),
                                   .pointer = lastPointer_,
                                   .position = position,
                                   .delta = delta});
}

void WidgetTester::removeMouse() {
  if (!mousePosition_) return;
  dispatcher().handlePointerEvent(
      {.kind = PointerEventKind::removed, .timeStamp = now(), .pointer = lastPointer_, .position = *mousePosition_});
  mousePosition_.reset();
}

namespace {
KeyEvent keyEvent(KeyEventType type, LogicalKeyboardKey key, KeyModifiers modifiers, std::optional<std::string> character,
                  std::chrono::microseconds time) {
  if (!character && type != KeyEventType::up && key.isPrintable() && !modifiers.control && !modifiers.alt &&
      !modifiers.meta) {
    char32_t c = static_cast<char32_t>(key.keyId);
    if (modifiers.shift && c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    std::string s;
    if (c < 0x80) s.push_back(char(c));
    if (!s.empty()) character = s;
  }
  return KeyEvent{.type = type, .logicalKey = key, .character = std::move(character), .modifiers = modifiers,
                  .timeStamp = time};
}
}  // namespace

bool WidgetTester::sendKeyEvent(LogicalKeyboardKey key, KeyModifiers modifiers, std::optional<std::string> character) {
  const bool handled = sendKeyDown(key, modifiers, std::move(character));
  sendKeyUp(key, modifiers);
  return handled;
}

bool WidgetTester::sendKeyDown(LogicalKeyboardKey key, KeyModifiers modifiers, std::optional<std::string> character) {
  return dispatcher().handleKeyEvent(keyEvent(KeyEventType::down, key, modifiers, std::move(character), now()));
}

bool WidgetTester::sendKeyRepeat(LogicalKeyboardKey key, KeyModifiers modifiers, std::optional<std::string> character) {
  return dispatcher().handleKeyEvent(keyEvent(KeyEventType::repeat, key, modifiers, std::move(character), now()));
}

bool WidgetTester::sendKeyUp(LogicalKeyboardKey key, KeyModifiers modifiers) {
  return dispatcher().handleKeyEvent(keyEvent(KeyEventType::up, key, modifiers, std::nullopt, now()));
}

void WidgetTester::typeText(const std::string& text) { dispatcher().handleTextInput(TextCommitEvent{text}); }

void WidgetTester::imeCompose(const std::string& text, int cursor, int selectionLength) {
  int c = cursor;
  if (c < 0) {
    c = 0;
    for (unsigned char ch : text)
      if ((ch & 0xC0) != 0x80) ++c;
  }
  dispatcher().handleTextInput(TextComposingEvent{text, c, selectionLength});
}

void WidgetTester::imeCommit(const std::string& text) { dispatcher().handleTextInput(TextCommitEvent{text}); }

void WidgetTester::enterText(const Finder& finder, const std::string& text) {
  tap(finder);
  pump();
  if (auto* client = dispatcher().textInputClient()) client->replaceAllText(text);
  pump();
}

}  // namespace tarvik::engine
