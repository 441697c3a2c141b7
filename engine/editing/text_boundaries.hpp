#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tarvik::engine {

/// Where characters (grapheme clusters) and words of a text begin and end, as UTF-8
/// byte offsets. Computed once per text and shared.
class TextBoundaries {
 public:
  static std::shared_ptr<const TextBoundaries> get(const std::string& text);
  static const TextBoundaries& of(const std::string& text) { return *get(text); }

  std::size_t graphemeCount() const { return graphemes_.size() - 1; }
  /// The character boundary before / after `offset` (the text's ends at the ends).
  int previousCharacter(int offset) const;
  int nextCharacter(int offset) const;
  /// The byte offset after the first `count` characters.
  int offsetAfterCharacters(std::size_t count) const;
  /// The start of the word before `offset` (or of the one it is in), and the end of the
  /// word after it: what Ctrl+Left and Ctrl+Right move to.
  int previousWordStart(int offset) const;
  int nextWordEnd(int offset) const;
  /// The word around `offset` (a run of spaces or a single punctuation mark when it is
  /// not in a word), for double-click selection.
  std::pair<int, int> wordAt(int offset) const;

 private:
  std::vector<int> graphemes_;  // all character boundaries, 0 and size included
  std::vector<int> wordStarts_;
  std::vector<int> wordEnds_;
  int size_ = 0;
};

}  // namespace tarvik::engine
