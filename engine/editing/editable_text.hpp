#pragma once

#include "engine/editing/render_editable.hpp"
#include "engine/editing/text_editing_intents.hpp"
#include "engine/editing/text_input_formatter.hpp"
#include "engine/services/mouse_cursor.hpp"
#include "engine/widgets/focus_widgets.hpp"
#include "engine/widgets/framework.hpp"
#include "engine/widgets/listener.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarvik::engine {

/// A text the user can edit: caret and blinking, selection by pointer (click, double
/// click for a word, triple click for a line, drag, Shift+click) and by the editing
/// shortcuts (see `DefaultTextEditingShortcuts`), the clipboard, undo and redo, typed
/// text and input-method composition (the composing text underlined, the candidate
/// window placed at it), obscured text, a maximum length that holds also while
/// composing, several lines with their own scrolling, and a placeholder. Read-only text
/// can still be selected and copied.
class EditableText final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    TextEditingController* controller = nullptr;
    /// Without one the field makes its own.
    FocusNode* focusNode = nullptr;
    TextStyle style{};
    TextAlign textAlign = TextAlign::start;
    std::optional<TextDirection> textDirection{};
    bool readOnly = false;
    bool obscureText = false;
    std::string obscuringCharacter = "\u2022";
    /// 1: one line; 0: unlimited; n: n lines shown, scrolling beyond.
    int maxLines = 1;
    int minLines = 1;
    /// Characters (grapheme clusters) at most; enforced while composing too.
    std::optional<int> maxLength{};
    std::vector<TextInputFormatter> inputFormatters{};
    bool autofocus = false;
    /// Whether the caret shows while focused (default: when editable).
    std::optional<bool> showCursor{};
    Color cursorColor = Color(0xFF1A1A1A);
    double cursorWidth = 2;
    double cursorRadius = 0;
    /// Selection fill; none draws no selection.
    std::optional<Color> selectionColor = Color(0x663390FF);
    std::string placeholder{};
    TextStyle placeholderStyle{};
    std::function<void(const std::string&)> onChanged{};
    std::function<void(const std::string&)> onSubmitted{};
    std::function<void(const TextSelection&, SelectionChangedCause)> onSelectionChanged{};
    /// A click on the field (after the caret moved).
    std::function<void()> onTap{};
    /// A pointer went down outside the field (and outside its tap-region group).
    std::function<void(const PointerEvent&)> onTapOutside{};
    const void* tapRegionGroupId = nullptr;
    bool enableInteractiveSelection = true;
    MouseCursor mouseCursor = SystemMouseCursors::text;
  };
  explicit EditableText(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

/// Read-only text that can be selected with the pointer or keyboard and copied.
class SelectableText final : public StatefulWidget {
 public:
  struct Props {
    Key key{};
    std::string text{};
    TextStyle style{};
    TextAlign textAlign = TextAlign::start;
    int maxLines = 0;
    std::optional<Color> selectionColor = Color(0x663390FF);
  };
  explicit SelectableText(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::engine
