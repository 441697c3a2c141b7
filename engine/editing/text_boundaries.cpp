#include "engine/editing/text_boundaries.hpp"

#include "platform/text/utf8.hpp"

#include <pango/pango.h>

#include <algorithm>
#include <list>
#include <unordered_map>

namespace tarvik::engine {

namespace {
struct Cache {
  std::unordered_map<std::string, std::shared_ptr<const TextBoundaries>> map;
  std::list<std::string> order;
};
Cache& cache() {
  static Cache c;
  return c;
}

/// Adds the boundaries of the well-formed run [base, base + length) of `text`.
void analyse(const char* run, int length, int base, std::vector<int>& graphemes, std::vector<int>& wordStarts,
             std::vector<int>& wordEnds) {
  const long chars = g_utf8_strlen(run, length);
  std::vector<PangoLogAttr> attrs(std::size_t(chars) + 1);
  pango_get_log_attrs(run, length, -1, pango_language_get_default(), attrs.data(), int(attrs.size()));
  const char* p = run;
  for (long i = 0; i <= chars; ++i) {
    const int byte = base + int(p - run);
    if (attrs[std::size_t(i)].is_cursor_position || i == 0 || i == chars) graphemes.push_back(byte);
    if (attrs[std::size_t(i)].is_word_start) wordStarts.push_back(byte);
    if (attrs[std::size_t(i)].is_word_end) wordEnds.push_back(byte);
    if (i < chars) p = g_utf8_next_char(p);
  }
}

}  // namespace

std::shared_ptr<const TextBoundaries> TextBoundaries::get(const std::string& text) {
  Cache& c = cache();
  if (auto it = c.map.find(text); it != c.map.end()) return it->second;
  auto b = std::make_shared<TextBoundaries>();
  b->size_ = int(text.size());
  b->graphemes_.push_back(0);
  // Text analysis takes only well-formed UTF-8 without NUL (it may never return on
  // anything else); a malformed byte or a NUL counts as a character of its own.
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::string_view rest(text.data() + pos, text.size() - pos);
    std::size_t runEnd = std::min(rest.find('\0'), platform::firstInvalidUtf8(rest).value_or(rest.size()));
    runEnd = pos + std::min(runEnd, rest.size());
    if (runEnd > pos)
      analyse(text.data() + pos, int(runEnd - pos), int(pos), b->graphemes_, b->wordStarts_, b->wordEnds_);
    if (runEnd >= text.size()) break;
    b->graphemes_.push_back(int(runEnd));
    b->graphemes_.push_back(int(runEnd + 1));
    pos = runEnd + 1;
  }
  b->graphemes_.push_back(b->size_);
  std::sort(b->graphemes_.begin(), b->graphemes_.end());
  b->graphemes_.erase(std::unique(b->graphemes_.begin(), b->graphemes_.end()), b->graphemes_.end());
  // Short texts change with every key press; keep a bounded number of them.
  if (c.map.size() > 64) {
    c.map.erase(c.order.front());
    c.order.pop_front();
  }
  c.order.push_back(text);
  c.map.emplace(text, b);
  return b;
}

int TextBoundaries::previousCharacter(int offset) const {
  auto it = std::lower_bound(graphemes_.begin(), graphemes_.end(), offset);
  if (it == graphemes_.begin()) return 0;
  return *std::prev(it);
}

int TextBoundaries::nextCharacter(int offset) const {
  auto it = std::upper_bound(graphemes_.begin(), graphemes_.end(), offset);
  return it == graphemes_.end() ? size_ : *it;
}

int TextBoundaries::offsetAfterCharacters(std::size_t count) const {
  if (count >= graphemes_.size() - 1) return size_;
  return graphemes_[count];
}

int TextBoundaries::previousWordStart(int offset) const {
  auto it = std::lower_bound(wordStarts_.begin(), wordStarts_.end(), offset);
  if (it == wordStarts_.begin()) return 0;
  return *std::prev(it);
}

int TextBoundaries::nextWordEnd(int offset) const {
  auto it = std::upper_bound(wordEnds_.begin(), wordEnds_.end(), offset);
  return it == wordEnds_.end() ? size_ : *it;
}

std::pair<int, int> TextBoundaries::wordAt(int offset) const {
  // Inside a word (or at its end when nothing follows): that word.
  auto sIt = std::upper_bound(wordStarts_.begin(), wordStarts_.end(), offset);
  if (sIt != wordStarts_.begin()) {
    const int start = *std::prev(sIt);
    auto eIt = std::upper_bound(wordEnds_.begin(), wordEnds_.end(), start);
    if (eIt != wordEnds_.end() && *eIt > offset) return {start, *eIt};
    if (eIt != wordEnds_.end() && *eIt == offset && offset == size_) return {start, *eIt};
  }
  // Between words: the gap up to the neighbouring words.
  auto endBefore = std::upper_bound(wordEnds_.begin(), wordEnds_.end(), offset);
  const int gapStart = endBefore == wordEnds_.begin() ? 0 : *std::prev(endBefore);
  auto startAfter = std::upper_bound(wordStarts_.begin(), wordStarts_.end(), offset);
  const int gapEnd = startAfter == wordStarts_.end() ? size_ : *startAfter;
  if (gapStart < gapEnd) return {gapStart, gapEnd};
  return {previousCharacter(offset), nextCharacter(offset)};
}

}  // namespace tarvik::engine
