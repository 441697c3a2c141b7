#include "app/views/diff_document.hpp"

#include <utf8proc.h>

#include <algorithm>
#include <cstdio>

namespace tarvik::views {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

/// The code point at the start of `text` and its length in bytes; an invalid sequence
/// yields U+FFFD for its first byte.
std::pair<char32_t, std::size_t> decodeUtf8(std::string_view text) {
  const auto b0 = static_cast<unsigned char>(text[0]);
  if (b0 < 0x80) return {b0, 1};
  std::size_t length = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return {kReplacement, 1};
  }
  if (text.size() < length) return {kReplacement, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return {kReplacement, 1};
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {kReplacement, 1};
  return {cp, length};
}

/// Characters that are invisible or change how the text around them is drawn. The tab is
/// ordinary indentation in code and stays.
bool needsEscape(char32_t cp) {
  if (cp < 0x20) return cp != '\t';
  if (cp < 0x7F) return false;
  if (cp <= 0x9F) return true;  // DEL and the C1 controls
  if (cp == 0xFFFD) return false;
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(cp))) {
    case UTF8PROC_CATEGORY_CF:  // format characters, among them every bidirectional control
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
      return true;
    default:
      return false;
  }
}

std::string escapeOf(char32_t cp) {
  // A carriage return is mostly a line ending: a line-ending change must show.
  if (cp == '\r') return "<CR>";
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "<U+%04X>", static_cast<unsigned>(cp));
  return buffer;
}

bool plainAscii(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t') || b >= 0x7F) return false;
  }
  return true;
}

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

/// Reads digits at `pos`: at least one and at most nine, so that numbers and the counters
/// that grow from them stay well inside 32 bits.
std::optional<std::int32_t> readNumber(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  std::int32_t value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    if (pos - start >= 9) return std::nullopt;
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  if (pos == start) return std::nullopt;
  return value;
}

struct HunkRange {
  std::int32_t start = 0;
  std::int32_t count = 1;
};

/// "-start[,count]" or "+start[,count]" at `pos`.
std::optional<HunkRange> readRange(std::string_view text, std::size_t& pos, char sign) {
  if (pos >= text.size() || text[pos] != sign) return std::nullopt;
  ++pos;
  HunkRange range;
  const auto start = readNumber(text, pos);
  if (!start) return std::nullopt;
  range.start = *start;
  if (pos < text.size() && text[pos] == ',') {
    ++pos;
    const auto count = readNumber(text, pos);
    if (!count) return std::nullopt;
    range.count = *count;
  }
  return range;
}

struct HunkHeader {
  HunkRange old;
  HunkRange fresh;
};

/// Matches "@@ -a[,b] +c[,d] @@" at the start of the line.
std::optional<HunkHeader> parseHunkHeader(std::string_view line) {
  std::size_t pos = 0;
  if (!startsWith(line, "@@ ")) return std::nullopt;
  pos = 3;
  const auto old = readRange(line, pos, '-');
  if (!old || pos >= line.size() || line[pos] != ' ') return std::nullopt;
  ++pos;
  const auto fresh = readRange(line, pos, '+');
  if (!fresh || line.substr(pos, 3) != " @@") return std::nullopt;
  return HunkHeader{*old, *fresh};
}

}  // namespace

std::string_view TarvikDiffLine::marker() const {
  switch (kind) {
    case TarvikDiffLineKind::added: return "+";
    case TarvikDiffLineKind::removed: return "-";
    case TarvikDiffLineKind::context: return " ";
    default: return "";
  }
}

std::ostream& operator<<(std::ostream& out, const TarvikDiffLine& line) {
  out << "TarvikDiffLine(" << platform::enumToString(line.kind) << ", \"" << line.text << "\"";
  if (line.oldLine) out << ", old " << *line.oldLine;
  if (line.newLine) out << ", new " << *line.newLine;
  return out << ")";
}

std::vector<TarvikDiffRun> tarvikDiffDrawnRuns(std::string_view text) {
  if (plainAscii(text)) return {TarvikDiffRun{std::string(text), false}};
  std::vector<TarvikDiffRun> runs;
  auto append = [&](std::string_view piece, bool escaped) {
    if (runs.empty() || runs.back().escaped != escaped) runs.push_back({std::string(), escaped});
    runs.back().text += piece;
  };
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto [cp, length] = decodeUtf8(text.substr(pos));
    if (needsEscape(cp)) {
      append(escapeOf(cp), true);
    } else if (cp == kReplacement && length == 1) {
      append("\xEF\xBF\xBD", false);
    } else {
      append(text.substr(pos, length), false);
    }
    pos += length;
  }
  return runs;
}

std::size_t tarvikDiffDrawnLength(std::string_view text) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto b = static_cast<unsigned char>(text[pos]);
    if ((b >= 0x20 && b < 0x7F) || b == '\t') {
      ++units;
      ++pos;
      continue;
    }
    const auto [cp, length] = decodeUtf8(text.substr(pos));
    if (cp == '\r') {
      units += 4;  // "<CR>"
    } else if (needsEscape(cp)) {
      units += cp > 0xFFFF ? 9 : 8;  // "<U+" + 4 or 5 hex digits + ">"
    } else {
      units += cp > 0xFFFF ? 2 : 1;
    }
    pos += length;
  }
  return units;
}

namespace {

/// Reads the lines of a diff in order: numbers the lines of each hunk on both sides, keeps
/// the longest drawn line, and notes whether the text is a diff as git reads one.
struct DiffLineReader {
  std::optional<std::int32_t> oldCounter;
  std::optional<std::int32_t> newCounter;
  // Lines the current hunk still owes on each side; both zero outside a hunk.
  std::int64_t oldLeft = 0;
  std::int64_t newLeft = 0;
  std::size_t maxLength = 0;
  bool wellFormed = true;

  void read(TarvikDiffLine& out, std::string_view line, bool plain) {
    const bool inHunk = oldLeft > 0 || newLeft > 0;
    std::size_t textFrom = 0;
    // Only hunk headers and the three marks of hunk lines need telling apart; the no-newline
    // note, rename and binary lines, and everything else are meta.
    switch (line.empty() ? '\0' : line[0]) {
      case '@':
        if (!startsWith(line, "@@")) break;
        if (inHunk) wellFormed = false;
        out.kind = TarvikDiffLineKind::hunkHeader;
        startHunk(line);
        break;
      case '+':
        if (!inHunk && startsWith(line, "+++ ")) {
          out.kind = TarvikDiffLineKind::fileHeader;
          break;
        }
        if (newLeft == 0) wellFormed = false;
        out.kind = TarvikDiffLineKind::added;
        textFrom = 1;
        out.newLine = newCounter;
        takeNew();
        break;
      case '-':
        if (!inHunk && startsWith(line, "--- ")) {
          out.kind = TarvikDiffLineKind::fileHeader;
          break;
        }
        if (oldLeft == 0) wellFormed = false;
        out.kind = TarvikDiffLineKind::removed;
        textFrom = 1;
        out.oldLine = oldCounter;
        takeOld();
        break;
      case ' ':
        if (oldLeft == 0 || newLeft == 0) wellFormed = false;
        out.kind = TarvikDiffLineKind::context;
        textFrom = 1;
        out.oldLine = oldCounter;
        out.newLine = newCounter;
        takeOld();
        takeNew();
        break;
      case '\\':
        // The no-newline note follows the line it speaks of, inside a hunk or at its end.
        break;
      default:
        // Inside a hunk every line is a change, a context line or the note.
        if (inHunk) wellFormed = false;
        break;
    }
    out.text = line.substr(textFrom);
    const std::size_t drawn = plain ? out.text.size() : tarvikDiffDrawnLength(out.text);
    if (drawn > maxLength) maxLength = drawn;
  }

  /// The text ended: a hunk that still owes lines was cut short.
  void finish() {
    if (oldLeft > 0 || newLeft > 0) wellFormed = false;
  }

  void startHunk(std::string_view line) {
    if (const auto header = parseHunkHeader(line)) {
      oldCounter = header->old.start;
      newCounter = header->fresh.start;
      oldLeft = header->old.count;
      newLeft = header->fresh.count;
    } else {
      wellFormed = false;
      oldCounter.reset();
      newCounter.reset();
      oldLeft = newLeft = 0;
    }
  }

  void takeOld() {
    if (oldCounter) ++*oldCounter;
    if (oldLeft > 0) --oldLeft;
  }

  void takeNew() {
    if (newCounter) ++*newCounter;
    if (newLeft > 0) --newLeft;
  }
};

}  // namespace

std::shared_ptr<const TarvikDiffDocument> TarvikDiffDocument::parse(std::string_view text) {
  static const std::shared_ptr<const TarvikDiffDocument> empty(new TarvikDiffDocument());
  if (text.empty()) return empty;

  std::shared_ptr<TarvikDiffDocument> document(new TarvikDiffDocument());
  document->text_.assign(text);
  text = document->text_;
  auto& lines = document->lines_;
  DiffLineReader reader;

  const std::size_t size = text.size();
  lines.reserve(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
  std::size_t start = 0;
  while (start < size) {
    std::size_t end = start;
    // Lines of printable ASCII (and tabs) are drawn as they are; only others are decoded.
    bool plain = true;
    for (; end < size; ++end) {
      const auto b = static_cast<unsigned char>(text[end]);
      if (b >= 0x20 && b < 0x7F) continue;
      if (b == '\n') break;
      if (b != '\t') plain = false;
    }
    const std::string_view line = text.substr(start, end - start);
    reader.read(lines.emplace_back(), line, plain);
    start = end + 1;
  }
  reader.finish();
  document->maxLineLength_ = reader.maxLength;
  document->wellFormed_ = reader.wellFormed;
  return document;
}

}  // namespace tarvik::views
