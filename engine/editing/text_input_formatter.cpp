#include "engine/editing/text_input_formatter.hpp"

#include "engine/editing/text_boundaries.hpp"

#include <algorithm>

namespace tarvik::engine {

namespace {
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

TextEditingValue limitTextLength(const TextEditingValue& oldValue, const TextEditingValue& newValue, int maxLength) {
  if (maxLength < 0) return newValue;
  // A character is at least one code point and a code point at least one byte, so a text
  // with no more bytes or code points than the limit fits without being segmented: a key
  // in a long text far below its limit costs no pass over its characters.
  if (newValue.text.size() <= std::size_t(maxLength)) return newValue;
  const auto codePoints = std::count_if(newValue.text.begin(), newValue.text.end(), [](char c) { return !isContinuation(c); });
  if (codePoints <= maxLength) return newValue;
  const int newCount = characterCount(newValue.text);
  if (newCount <= maxLength) return newValue;
  const std::string& o = oldValue.text;
  const std::string& n = newValue.text;
  // The edit is what differs between the common start and the common end.
  std::size_t p = 0;
  while (p < o.size() && p < n.size() && o[p] == n[p]) ++p;
  while (p > 0 && p < n.size() && isContinuation(n[p])) --p;
  std::size_t s = 0;
  while (s < o.size() - p && s < n.size() - p && o[o.size() - 1 - s] == n[n.size() - 1 - s]) ++s;
  while (s > 0 && n.size() - s < n.size() && isContinuation(n[n.size() - s])) --s;
  const std::string inserted = n.substr(p, n.size() - s - p);
  const std::string rest = n.substr(0, p) + n.substr(n.size() - s);
  const int room = maxLength - characterCount(rest);
  if (room <= 0) {
    // A full text takes nothing more; what was being composed is dropped with the edit.
    TextEditingValue kept = oldValue;
    kept.composing = {};
    if (kept.selection.isValid() && kept.selection.end() > int(kept.text.size()))
      kept.selection = TextSelection::collapsed(int(kept.text.size()));
    return kept;
  }
  const std::string cut = inserted.substr(0, std::size_t(TextBoundaries::of(inserted).offsetAfterCharacters(std::size_t(room))));
  const int removed = int(inserted.size() - cut.size());
  const int insertEnd = int(p + inserted.size());
  auto map = [&](int offset) {
    if (offset <= int(p)) return offset;
    if (offset >= insertEnd) return offset - removed;
    return std::min(offset, int(p + cut.size()));
  };
  TextEditingValue v;
  v.text = n.substr(0, p) + cut + n.substr(n.size() - s);
  v.selection = newValue.selection;
  if (v.selection.isValid()) {
    v.selection.baseOffset = map(v.selection.baseOffset);
    v.selection.extentOffset = map(v.selection.extentOffset);
  }
  if (newValue.isComposing()) {
    const int cs = map(newValue.composing.start), ce = map(newValue.composing.end);
    if (cs < ce) v.composing = {cs, ce};
  }
  return v;
}

}  // namespace tarvik::engine
