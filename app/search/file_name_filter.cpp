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
  const auto ca = static_cast<unsigned char>(*mismatch.first);
  const auto cb = static_cast<unsigned char>(*mismatch.second);
  // Bytes order code points as UTF-16 does unless U+E000 and above meets a surrogate pair.
  if (ca < 0xEE && cb < 0xEE) return ca < cb;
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
  nameStarts_.reserve(paths_.size());
  for (const auto& path : paths_) {
    lower_.push_back(lowerCasedText(path));
    utf16Lengths_.push_back(static_cast<std::uint32_t>(platform::utf16Length(path)));
    const auto slash = lower_.back().rfind('/');
    nameStarts_.push_back(slash == std::string::npos ? 0 : static_cast<std::uint32_t>(slash + 1));
  }
}

int fileNameRankAt(std::string_view lowerPath, std::size_t nameStart, std::string_view lowerNeedle) {
  // Most paths do not match at all: one scan of the whole path settles those.
  const auto first = lowerPath.find(lowerNeedle);
  if (first == std::string_view::npos) return -1;
  const auto base = lowerPath.substr(nameStart);
  const auto at = first >= nameStart ? first - nameStart : base.find(lowerNeedle);
  if (at == std::string_view::npos) return 3;
  return at != 0 ? 2 : base.size() == lowerNeedle.size() ? 0 : 1;
}

std::optional<int> fileNameRankOf(std::string_view lowerPath, std::string_view lowerNeedle) {
  const auto slash = lowerPath.rfind('/');
  const int rank = fileNameRankAt(lowerPath, slash == std::string_view::npos ? 0 : slash + 1, lowerNeedle);
  return rank < 0 ? std::nullopt : std::optional<int>(rank);
}

FileNameMatches filterFilesByName(const FileNameIndex& index, std::string_view text) {
  const std::string needle = lowerCasedText(fileNameTrim(text));
  FileNameMatches out;
  if (needle.empty()) return out;
  // The best matches so far in a bounded max-heap: rank and length packed into one key,
  // so most candidates are turned away by a single integer comparison.
  struct Kept {
    std::uint64_t key;
    std::uint32_t index;
  };
  const auto& paths = index.paths();
  const auto before = [&paths](const Kept& a, const Kept& b) {
    if (a.key != b.key) return a.key < b.key;
    return fileNameUtf16Less(paths[a.index], paths[b.index]);
  };
  std::vector<Kept> best;
  best.reserve(kFileNameResultLimit + 1);
  int total = 0;
  for (std::size_t i = 0; i < index.size(); ++i) {
    const int rank = fileNameRankAt(index.lowerPath(i), index.nameStart(i), needle);
    if (rank < 0) continue;
    ++total;
    const Kept candidate{(static_cast<std::uint64_t>(rank) << 32) | index.utf16Length(i), static_cast<std::uint32_t>(i)};
    if (best.size() < kFileNameResultLimit) {
      best.push_back(candidate);
      std::push_heap(best.begin(), best.end(), before);
    } else if (candidate.key <= best.front().key && before(candidate, best.front())) {
      std::pop_heap(best.begin(), best.end(), before);
      best.back() = candidate;
      std::push_heap(best.begin(), best.end(), before);
    }
  }
  std::sort_heap(best.begin(), best.end(), before);
  out.total = total;
  out.paths.reserve(best.size());
  for (const auto& kept : best) out.paths.push_back(paths[kept.index]);
  return out;
}

}  // namespace tarvik
