#pragma once

#include "platform/base/hash.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The files whose names match the explorer's find text: the best `kFileNameResultLimit`
/// in rank order, and how many matched before the cut.
struct FileNameMatches {
  std::vector<std::string> paths{};
  int total = 0;
  bool operator==(const FileNameMatches&) const = default;
};

inline constexpr std::size_t kFileNameResultLimit = 200;

/// The searchable files of the open folder ("/" separators), each lower-cased once here so
/// that filtering on every keystroke only compares. Immutable.
class FileNameIndex {
 public:
  FileNameIndex() = default;
  explicit FileNameIndex(std::vector<std::string> paths);

  const std::vector<std::string>& paths() const { return paths_; }
  std::size_t size() const { return paths_.size(); }
  bool empty() const { return paths_.empty(); }
  const std::string& lowerPath(std::size_t i) const { return lower_[i]; }
  /// The path's length in UTF-16 code units, which ranks equal matches.
  std::uint32_t utf16Length(std::size_t i) const { return utf16Lengths_[i]; }
  /// Where the file name starts in `lowerPath(i)`.
  std::uint32_t nameStart(std::size_t i) const { return nameStarts_[i]; }

 private:
  std::vector<std::string> paths_;
  std::vector<std::string> lower_;
  std::vector<std::uint32_t> utf16Lengths_;
  std::vector<std::uint32_t> nameStarts_;
};

/// Ranks the index against `text` (trimmed, lower-cased): 0 the file name is the text,
/// 1 it starts with it, 2 it contains it, 3 the path contains it (across "/" too). Lower
/// ranks first, then shorter paths, then paths by UTF-16 code units. A blank text matches
/// nothing.
FileNameMatches filterFilesByName(const FileNameIndex& index, std::string_view text);

/// The rank of an already lower-cased path against a lower-cased, non-empty needle.
std::optional<int> fileNameRankOf(std::string_view lowerPath, std::string_view lowerNeedle);
/// The same with the file name's start already known; -1 for no match.
int fileNameRankAt(std::string_view lowerPath, std::size_t nameStart, std::string_view lowerNeedle);

/// Full Unicode lower-casing, independent of language.
std::string lowerCasedText(std::string_view text);

}  // namespace tarvik

template <>
struct std::hash<tarvik::FileNameMatches> {
  std::size_t operator()(const tarvik::FileNameMatches& m) const {
    return tarvik::platform::hashOf(m.paths, m.total);
  }
};
