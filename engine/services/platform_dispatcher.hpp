#pragma once

#include "engine/services/clipboard.hpp"
#include "engine/services/drop_event.hpp"
#include "engine/services/key_event.hpp"
#include "engine/services/mouse_cursor.hpp"
#include "engine/services/pointer_event.hpp"
#include "engine/services/text_input.hpp"
#include "platform/async/subscription.hpp"

#include <functional>
#include <memory>
#include <vector>

namespace tarvik::platform {
class Clock;
}

namespace tarvik::engine {

/// Where a host and the engine meet for one widget tree: the host delivers the window's
/// input through the `handle…` calls and offers its services through the `set…` calls;
/// the engine's input layers (pointer routing, focus, text fields, drop targets) install
/// the handlers. Each widgets binding owns one (`binding.platformDispatcher()`). All calls
/// happen on the loop thread.
class PlatformDispatcher {
 public:
  PlatformDispatcher();
  ~PlatformDispatcher();
  PlatformDispatcher(const PlatformDispatcher&) = delete;
  PlatformDispatcher& operator=(const PlatformDispatcher&) = delete;

  // --- host to engine ---

  /// A pointer event in window coordinates (logical pixels).
  void handlePointerEvent(const PointerEvent& event);
  /// A key event. Returns true when the engine handled it; the host then drops the text
  /// this key press would type, so a shortcut does not also type its character.
  bool handleKeyEvent(const KeyEvent& event);
  /// Typed text and input-method events, for the current text input client.
  void handleTextInput(const TextInputEvent& event);
  /// A drag or drop from another program. Returns the operation the target under the
  /// position accepts (`none` when there is none).
  DropOperation handleDropEvent(const DropEvent& event);
  /// The window gained or lost keyboard focus.
  void handleWindowFocus(bool focused);
  bool windowFocused() const { return windowFocused_; }

  // --- host services ---

  /// The host's text input and IME; null when it has none.
  void setTextInputHost(TextInputHost* host);
  TextInputHost* textInputHost() const { return textInputHost_; }
  /// The host's clipboard; without one, a clipboard inside the process serves.
  void setClipboard(Clipboard* clipboard);
  Clipboard& clipboard();
  void setMouseCursorHost(MouseCursorHost* host);
  MouseCursorHost* mouseCursorHost() const { return cursorHost_; }
  /// The clock of the host's event timestamps, on which input timers (double tap, long
  /// press, caret blink) run; null until a host sets one.
  void setClock(platform::Clock* clock);
  platform::Clock* clock() const { return clock_; }

  // --- engine side ---

  std::function<void(const PointerEvent&)> onPointerEvent;
  std::function<bool(const KeyEvent&)> onKeyEvent;
  std::function<DropOperation(const DropEvent&)> onDropEvent;
  /// Called with the new state whenever the window's focus changes.
  [[nodiscard]] platform::Subscription addWindowFocusListener(std::function<void(bool)> listener);

  /// Makes `client` the field that receives text input and tells the host to deliver it.
  void setTextInputClient(TextInputClient* client, const TextInputConfiguration& configuration);
  /// Ends text input for `client` when it is still the current one.
  void clearTextInputClient(TextInputClient* client);
  TextInputClient* textInputClient() const { return client_; }
  /// Forwards the candidate rectangle of the current client to the host.
  void setCandidateRect(const Rect& rect);
  /// Asks the host to drop its composition (see `TextInputHost::finishComposing`).
  void finishComposing();

 private:
  TextInputHost* textInputHost_ = nullptr;
  Clipboard* clipboard_ = nullptr;
  std::unique_ptr<MemoryClipboard> fallbackClipboard_;
  MouseCursorHost* cursorHost_ = nullptr;
  platform::Clock* clock_ = nullptr;
  TextInputClient* client_ = nullptr;
  TextInputConfiguration clientConfiguration_{};
  bool windowFocused_ = true;
  struct FocusListeners;
  std::shared_ptr<FocusListeners> focusListeners_;
};

}  // namespace tarvik::engine
