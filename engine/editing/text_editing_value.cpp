#include "engine/editing/text_editing_value.hpp"

#include "engine/editing/text_boundaries.hpp"
#include "platform/text/utf8.hpp"

namespace tarvik::engine {

TextEditingValue TextEditingValue::replaced(TextRange range, const std::string& replacement) const {
  const int size = int(text.size());
  const int s = std::clamp(std::min(range.start, range.end), 0, size);
  const int e = std::clamp(std::max(range.start, range.end), 0, size);
  TextEditingValue v;
  v.text = text.substr(0, std::size_t(s)) + replacement + text.substr(std::size_t(e));
  v.selection = TextSelection::collapsed(s + int(replacement.size()));
  return v;
}

std::pair<int, int> TextEditingValue::selectionUtf16() const {
  if (!selection.isValid()) return {-1, -1};
  return {int(platform::utf16OffsetOfByte(text, std::size_t(selection.baseOffset))),
          int(platform::utf16OffsetOfByte(text, std::size_t(selection.extentOffset)))};
}

TextEditingValue TextEditingValue::withSelectionUtf16(int base, int extent) const {
  TextEditingValue v = *this;
  if (base < 0 || extent < 0) {
    v.selection = {};
    return v;
  }
  v.selection.baseOffset = int(platform::byteOffsetOfUtf16(text, std::size_t(base)));
  v.selection.extentOffset = int(platform::byteOffsetOfUtf16(text, std::size_t(extent)));
  return v;
}

TextEditingController::TextEditingController(std::string text) {
  value_.text = std::move(text);
  value_.selection = TextSelection::collapsed(int(value_.text.size()));
}

void TextEditingController::setValue(TextEditingValue value) {
  if (value == value_) return;
  value_ = std::move(value);
  notifyListeners();
}

void TextEditingController::setText(std::string text) {
  TextEditingValue v;
  v.selection = TextSelection::collapsed(int(text.size()));
  v.text = std::move(text);
  setValue(std::move(v));
}

void TextEditingController::setSelection(TextSelection selection) {
  TextEditingValue v = value_;
  v.selection = selection;
  setValue(std::move(v));
}

void TextEditingController::clearComposing() {
  TextEditingValue v = value_;
  v.composing = {};
  setValue(std::move(v));
}

int characterCount(const std::string& text) { return int(TextBoundaries::of(text).graphemeCount()); }

}  // namespace tarvik::engine
