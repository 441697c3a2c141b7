#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "platform/base/hash.hpp"

#include <algorithm>
#include <string>

namespace tarvik::engine {

/// A range of a text as UTF-8 byte offsets [start, end); (-1, -1) is "none". The
/// conversions to UTF-16 units serve views that count those.
struct TextRange {
  int start = -1;
  int end = -1;
  static constexpr TextRange empty() { return {}; }
  static constexpr TextRange collapsed(int offset) { return {offset, offset}; }
  bool isValid() const { return start >= 0 && end >= 0; }
  bool isCollapsed() const { return start == end; }
  bool isNormalized() const { return start <= end; }
  bool operator==(const TextRange&) const = default;
};

enum class TextAffinity { upstream, downstream };

/// A selection: the fixed end (`baseOffset`) and the moving end (`extentOffset`), UTF-8
/// byte offsets. Collapsed it is a caret; -1 means no selection.
struct TextSelection {
  int baseOffset = -1;
  int extentOffset = -1;
  TextAffinity affinity = TextAffinity::downstream;

  static TextSelection collapsed(int offset, TextAffinity a = TextAffinity::downstream) { return {offset, offset, a}; }
  int start() const { return std::min(baseOffset, extentOffset); }
  int end() const { return std::max(baseOffset, extentOffset); }
  bool isValid() const { return baseOffset >= 0 && extentOffset >= 0; }
  bool isCollapsed() const { return baseOffset == extentOffset; }
  TextRange range() const { return {start(), end()}; }
  bool operator==(const TextSelection&) const = default;
};

/// The state of an editable text: the text, the selection and the part an input method
/// is composing.
struct TextEditingValue {
  std::string text{};
  TextSelection selection = TextSelection::collapsed(0);
  TextRange composing{};

  bool isComposing() const { return composing.isValid() && !composing.isCollapsed(); }
  /// Replaces `range` by `replacement`; the selection ends after it, composing ends.
  TextEditingValue replaced(TextRange range, const std::string& replacement) const;
  /// The selection in UTF-16 units of the text.
  std::pair<int, int> selectionUtf16() const;
  /// This value with a selection given in UTF-16 units.
  TextEditingValue withSelectionUtf16(int base, int extent) const;
  bool operator==(const TextEditingValue&) const = default;
};

/// How a selection change came about.
enum class SelectionChangedCause { tap, doubleTap, longPress, drag, keyboard, toolbar };

/// The observable value of a text field: listeners hear every change of text, selection
/// or composing range.
class TextEditingController : public ChangeNotifier {
 public:
  explicit TextEditingController(std::string text = {});
  const TextEditingValue& value() const { return value_; }
  void setValue(TextEditingValue value);
  const std::string& text() const { return value_.text; }
  /// Replaces the text; the caret goes to its end and composing ends.
  void setText(std::string text);
  const TextSelection& selection() const { return value_.selection; }
  void setSelection(TextSelection selection);
  void clear() { setText({}); }
  void clearComposing();

 private:
  TextEditingValue value_;
};

/// Number of characters (user-perceived: grapheme clusters) of UTF-8 text.
int characterCount(const std::string& text);

}  // namespace tarvik::engine
