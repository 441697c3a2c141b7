#pragma once

#include "engine/foundation/geometry.hpp"

#include <string>
#include <variant>

namespace tarvik::engine {

/// What a text field tells the host when it starts taking text.
struct TextInputConfiguration {
  /// Several lines (Enter inserts a line break).
  bool multiline = false;
  /// A password-like field: hosts turn input methods off for it, as native fields do.
  bool obscureText = false;
  /// The field only lets the user select (no typing); hosts may keep input methods off.
  bool readOnly = false;
  bool operator==(const TextInputConfiguration&) const = default;
};

/// Text the user typed or an input method committed: it replaces the composing text, or
/// the selection when nothing is being composed.
struct TextCommitEvent {
  std::string text{};
  bool operator==(const TextCommitEvent&) const = default;
};

/// The input method's preedit changed: `text` is the whole composing text (empty ends
/// the composition without committing anything); the caret sits `cursor` code points
/// into it and `selectionLength` code points after it are the part the input method
/// highlights (0: none).
struct TextComposingEvent {
  std::string text{};
  int cursor = 0;
  int selectionLength = 0;
  bool operator==(const TextComposingEvent&) const = default;
};

using TextInputEvent = std::variant<TextCommitEvent, TextComposingEvent>;

/// The engine's side of text input: the focused text field. The dispatcher hands it the
/// host's text input events while it is the current client.
class TextInputClient {
 public:
  virtual ~TextInputClient() = default;
  virtual void commitText(const TextCommitEvent& event) = 0;
  virtual void updateComposing(const TextComposingEvent& event) = 0;
  /// The host took the connection away (the window lost its input method).
  virtual void connectionClosed() {}
  /// Replaces the whole text and puts the caret at its end (test harnesses, and hosts
  /// whose platform keeps the field's text).
  virtual void replaceAllText(const std::string& text) { (void)text; }
};

/// The host's side of text input: its keyboard text and input method (IME).
class TextInputHost {
 public:
  virtual ~TextInputHost() = default;
  /// A field took focus: deliver typed text and IME events from now on.
  virtual void show(const TextInputConfiguration& configuration) = 0;
  /// No field takes text any more.
  virtual void hide() = 0;
  /// Where the IME should put its candidate window: the composing text, or the caret
  /// while nothing is composed, in logical pixels of the window.
  virtual void setCandidateRect(const Rect& rect) = 0;
  /// The field ended the composition itself (the user clicked elsewhere or moved the
  /// caret) and kept the preedit as committed text: reset the IME without delivering
  /// that text again.
  virtual void finishComposing() = 0;
};

}  // namespace tarvik::engine
