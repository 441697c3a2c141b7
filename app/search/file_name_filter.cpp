#include "app/search/file_name_filter.hpp"

#include "platform/text/utf8.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <tuple>

namespace tarvik {

namespace {

bool fileNameIsSpace(char32_t c) {
  return c == U' ' || (c >= U'\t' && c <= U'\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

std::string_view fileNameTrim(std::string_view text) {
  // Trims whole code points, so non-ASCII spaces go too.
  auto points = platform::toCodePoints(text);
  std::size_t begin = 0;
  std::size_t end = points.size();
  while (begin < end && fileNameIsSpace(points[begin])) ++begin;
  while (end > begin && fileNameIsSpace(points[end - 1])) --end;
  const auto from = platform::byteOffsetOfCodePoint(text, begin);
  const auto to = platform::byteOffsetOfCodePoint(text, end);
  return text.substr(from, to - from);
}

// UTF-16 code unit order: code points compare as UTF-8 bytes do, except that a
// supplementary character (a surrogate pair) sorts before U+E000..U+FFFF.
bool fileNameUtf16Less(std::string_view a, std::string_view b) {
  const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  if (mismatch.second == b.end()) return false;
  if (mismatch.first == a.end()) return true;
  auto start = static_cast<std::size_t>(mismatch.first - a.begin());
  while (start > 0 && (static_cast<unsigned char>(a[start]) & 0xC0) == 0x80) --start;
  const auto pointAt = [start](std::string_view s) -> char32_t {
    const auto points = platform::toCodePoints(s.substr(start, 4));
    return points.empty() ? 0 : points.front();
  };
  const auto firstUnit = [](char32_t p) -> char32_t { return p >= 0x10000 ? 0xD800 + ((p - 0x10000) >> 10) : p; };
  const char32_t pa = pointAt(a);
  const char32_t pb = pointAt(b);
  if (firstUnit(pa) != firstUnit(pb)) return firstUnit(pa) < firstUnit(pb);
  return pa < pb;
}

}  // namespace

std::string lowerCasedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      ++i;
      continue;
    }
    utf8proc_int32_t point = 0;
    const auto length = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data() + i),
                                         static_cast<utf8proc_ssize_t>(text.size() - i), &point);
    if (length <= 0) {
      out += text[i];
      ++i;
      continue;
    }
    if (point == 0x130) {
      // The one unconditional mapping to two characters: capital I with dot above.
      out += "i\xCC\x87";
    } else {
      platform::appendUtf8(out, static_cast<char32_t>(utf8proc_tolower(point)));
    }
    i += static_cast<std::size_t>(length);
  }
  return out;
}

FileNameIndex::FileNameIndex(std::vector<std::string> paths) : paths_(std::move(paths)) {
  lower_.reserve(paths_.size());
  utf16Lengths_.reserve(paths_.size());
  for (const auto& path : paths_) {
    lower_.push_back(lowerCasedText(path));
    utf16Lengths_.push_back(static_cast<std::uint32_t>(platform::utf16Length(path)));
  }
}

std::optional<int> fileNameRankOf(std::string_view lowerPath, std::string_view lowerNeedle) {
  const auto slash = lowerPath.rfind('/');
  const std::size_t baseStart = slash == std::string_view::npos ? 0 : slash + 1;
  const auto base = lowerPath.substr(baseStart);
  if (base.size() >= lowerNeedle.size()) {
    if (base == lowerNeedle) return 0;
    if (base.starts_with(lowerNeedle)) return 1;
    if (base.find(lowerNeedle) != std::string_view::npos) return 2;
  }
  if (baseStart == 0) return std::nullopt;
  // Not in the name: a match elsewhere must start before the name does.
  const auto head = lowerPath.substr(0, std::min(lowerPath.size(), baseStart - 1 + lowerNeedle.size()));
  if (head.find(lowerNeedle) != std::string_view::npos) return 3;
  return std::nullopt;
}

FileNameMatches filterFilesByName(const FileNameIndex& index, std::string_view text) {
  const std::string needle = lowerCasedText(fileNameTrim(text));
  FileNameMatches out;
  if (needle.empty()) return out;
  struct Kept {
    int rank;
    std::uint32_t length;
    std::uint32_t index;
  };
  std::vector<Kept> kept;
  for (std::size_t i = 0; i < index.size(); ++i) {
    if (const auto rank = fileNameRankOf(index.lowerPath(i), needle)) {
      kept.push_back({*rank, index.utf16Length(i), static_cast<std::uint32_t>(i)});
    }
  }
  const auto& paths = index.paths();
  const auto before = [&paths](const Kept& a, const Kept& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.length != b.length) return a.length < b.length;
    return fileNameUtf16Less(paths[a.index], paths[b.index]);
  };
  const std::size_t shown = std::min(kept.size(), kFileNameResultLimit);
  std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(shown), kept.end(), before);
  out.total = static_cast<int>(kept.size());
  out.paths.reserve(shown);
  for (std::size_t i = 0; i < shown; ++i) out.paths.push_back(paths[kept[i].index]);
  return out;
}

}  // namespace tarvik
