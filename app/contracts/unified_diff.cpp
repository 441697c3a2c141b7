#include "app/contracts/unified_diff.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace tarvik {
namespace {

enum class EditKind : std::uint8_t { equal, remove, insert };

struct Edit {
  EditKind kind;
  std::string_view line;
};

/// Cuts after every line feed; a remainder after the last one is a final line without it.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end + 1 - start));
    start = end + 1;
  }
  return lines;
}

/// Git quotes a name holding a control character, a double quote or a backslash; a
/// reader takes a name that begins with a double quote as quoted, so an unquoted one must
/// never begin with one. Other bytes, non-ASCII letters included, stay as they are.
bool needsQuoting(std::string_view path) {
  return std::any_of(path.begin(), path.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f || c == '"' || c == '\\';
  });
}

/// A path as git writes it in diff headers and rename lines: unchanged, or in double
/// quotes with C escapes (\n, \t, \", \\, octal for other control characters).
std::string quotedPath(std::string_view path) {
  if (!needsQuoting(path)) return std::string(path);
  std::string out = "\"";
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\v': out += "\\v"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        if (u < 0x20 || u == 0x7f) {
          out += '\\';
          out += static_cast<char>('0' + ((u >> 6) & 7));
          out += static_cast<char>('0' + ((u >> 3) & 7));
          out += static_cast<char>('0' + (u & 7));
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string oldName(bool created, std::string_view path, std::optional<std::string_view> renameFrom) {
  if (created) return "/dev/null";
  return quotedPath("a/" + std::string(renameFrom ? *renameFrom : path));
}

std::string newName(bool deleted, std::string_view path) {
  return deleted ? "/dev/null" : quotedPath("b/" + std::string(path));
}

/// Git's own first lines, for a change that has no hunk to say it (an empty file created
/// or deleted) and for a rename, whose lines git reads only after them. Without them
/// `git apply` finds no patch in the text. The mode is the plain file's, as nothing here
/// knows another.
std::string gitHeader(bool created, std::string_view path, std::optional<std::string_view> renameFrom, bool deleted) {
  std::string out = "diff --git " + quotedPath("a/" + std::string(renameFrom ? *renameFrom : path)) + " " +
                    quotedPath("b/" + std::string(path)) + "\n";
  if (created) out += "new file mode 100644\n";
  if (deleted) out += "deleted file mode 100644\n";
  return out;
}

std::string header(bool created, std::string_view path, std::optional<std::string_view> renameFrom, bool deleted) {
  std::string out;
  if (renameFrom) {
    out += "rename from " + quotedPath(*renameFrom) + "\n";
    out += "rename to " + quotedPath(path) + "\n";
  }
  out += "--- " + oldName(created, path, renameFrom) + "\n";
  out += "+++ " + newName(deleted, path) + "\n";
  return out;
}

/// Lines as small integers: equal lines get equal numbers, so the search compares
/// integers, not text. An open-addressing table keeps this to two allocations.
class LineNumbering {
 public:
  explicit LineNumbering(std::size_t lines) {
    std::size_t size = 16;
    while (size < lines * 2) size *= 2;
    slots_.assign(size, 0);
    distinct_.reserve(lines);
  }

  std::uint32_t idOf(std::string_view line) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = std::hash<std::string_view>{}(line) & mask;; at = (at + 1) & mask) {
      const std::uint32_t slot = slots_[at];
      if (slot == 0) {
        distinct_.push_back(line);
        slots_[at] = static_cast<std::uint32_t>(distinct_.size());
        return slots_[at] - 1;
      }
      if (distinct_[slot - 1] == line) return slot - 1;
    }
  }

 private:
  std::vector<std::uint32_t> slots_;  // 0 = empty, else id + 1
  std::vector<std::string_view> distinct_;
};

/// Myers' shortest edit script between `a` and `b` (numbered lines; `aLines` and `bLines`
/// hold their text), bounded at `kMaxEditSteps` steps, appended to `out`. Returns false
/// when no script was found within the bound.
bool boundedMyers(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b, const std::string_view* aLines,
                  const std::string_view* bLines, std::vector<Edit>& out) {
  using Index = std::int32_t;
  const Index n = static_cast<Index>(a.size());
  const Index m = static_cast<Index>(b.size());
  if (n + m == 0) return true;
  const Index max = std::min<Index>(n + m, UnifiedDiff::kMaxEditSteps);
  std::vector<Index> v(static_cast<std::size_t>(2 * max + 2), 0);
  // The trace of step d (a copy of V[max-d .. max+d]) starts at offset d*d. Reserving the
  // bound up front costs address space only; pages are touched as the steps are taken.
  std::vector<Index> trace;
  trace.reserve(static_cast<std::size_t>(max + 1) * static_cast<std::size_t>(max + 1));
  Index* const vk = v.data() + max;  // vk[k] is V[max + k]

  Index found = -1;
  for (Index d = 0; d <= max && found < 0; ++d) {
    trace.insert(trace.end(), vk - d, vk + d + 1);
    for (Index k = -d; k <= d; k += 2) {
      Index x = (k == -d || (k != d && vk[k - 1] < vk[k + 1])) ? vk[k + 1] : vk[k - 1] + 1;
      Index y = x - k;
      while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
        ++x;
        ++y;
      }
      vk[k] = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  if (found < 0) return false;

  // Backtrack, emitting edits from the end; they are reversed in place afterwards.
  const std::size_t first = out.size();
  Index x = n;
  Index y = m;
  for (Index d = found; d >= 0; --d) {
    const Index* t = trace.data() + static_cast<std::size_t>(d) * static_cast<std::size_t>(d) + d;  // t[k] is V[max+k]
    const Index k = x - y;
    const Index prevK = (k == -d || (k != d && t[k - 1] < t[k + 1])) ? k + 1 : k - 1;
    const Index prevX = d > 0 ? t[prevK] : 0;
    const Index prevY = prevX - prevK;
    while (x > prevX && y > prevY) {
      out.push_back({EditKind::equal, aLines[x - 1]});
      --x;
      --y;
    }
    if (d > 0) {
      if (x == prevX) {
        out.push_back({EditKind::insert, bLines[y - 1]});
      } else {
        out.push_back({EditKind::remove, aLines[x - 1]});
      }
    }
    x = prevX;
    y = prevY;
  }
  std::reverse(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
  return true;
}

std::vector<Edit> editsOf(const std::vector<std::string_view>& oldLines, const std::vector<std::string_view>& newLines) {
  std::size_t prefix = 0;
  while (prefix < oldLines.size() && prefix < newLines.size() && oldLines[prefix] == newLines[prefix]) ++prefix;
  std::size_t suffix = 0;
  while (suffix < oldLines.size() - prefix && suffix < newLines.size() - prefix &&
         oldLines[oldLines.size() - 1 - suffix] == newLines[newLines.size() - 1 - suffix]) {
    ++suffix;
  }

  std::vector<Edit> edits;
  edits.reserve(oldLines.size() + newLines.size() - prefix - suffix);
  for (std::size_t i = 0; i < prefix; ++i) edits.push_back({EditKind::equal, oldLines[i]});

  const std::string_view* a = oldLines.data() + prefix;
  const std::string_view* b = newLines.data() + prefix;
  const std::size_t aSize = oldLines.size() - prefix - suffix;
  const std::size_t bSize = newLines.size() - prefix - suffix;
  LineNumbering numbering(aSize + bSize);
  std::vector<std::uint32_t> aIds(aSize);
  std::vector<std::uint32_t> bIds(bSize);
  for (std::size_t i = 0; i < aSize; ++i) aIds[i] = numbering.idOf(a[i]);
  for (std::size_t i = 0; i < bSize; ++i) bIds[i] = numbering.idOf(b[i]);
  if (!boundedMyers(aIds, bIds, a, b, edits)) {
    for (std::size_t i = 0; i < aSize; ++i) edits.push_back({EditKind::remove, a[i]});
    for (std::size_t i = 0; i < bSize; ++i) edits.push_back({EditKind::insert, b[i]});
  }

  for (std::size_t i = oldLines.size() - suffix; i < oldLines.size(); ++i) edits.push_back({EditKind::equal, oldLines[i]});
  return edits;
}

void appendRange(std::string& out, std::size_t start, std::size_t count) {
  out += std::to_string(start);
  if (count != 1) {
    out += ',';
    out += std::to_string(count);
  }
}

void renderHunks(const std::vector<Edit>& edits, std::string& out) {
  const std::size_t n = edits.size();
  // Old and new line numbers before position `counted`; hunks only move forward.
  std::size_t counted = 0;
  std::size_t oldLine = 0;
  std::size_t newLine = 0;
  const auto countTo = [&](std::size_t position) {
    for (; counted < position; ++counted) {
      oldLine += edits[counted].kind != EditKind::insert ? 1 : 0;
      newLine += edits[counted].kind != EditKind::remove ? 1 : 0;
    }
  };
  constexpr std::size_t context = UnifiedDiff::kContextLines;
  std::size_t previousEnd = 0;
  std::size_t i = 0;
  while (i < n) {
    if (edits[i].kind == EditKind::equal) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    std::size_t end = i;
    for (;;) {
      while (end < n && edits[end].kind != EditKind::equal) ++end;
      std::size_t run = end;
      while (run < n && edits[run].kind == EditKind::equal) ++run;
      if (run == n || run - end > 2 * context) break;
      end = run;
    }
    const std::size_t from = std::max(start >= context ? start - context : 0, previousEnd);
    const std::size_t to = std::min(end + context, n);

    countTo(from);
    const std::size_t oldStart = oldLine;
    const std::size_t newStart = newLine;
    countTo(to);
    const std::size_t oldCount = oldLine - oldStart;
    const std::size_t newCount = newLine - newStart;
    out += "@@ -";
    appendRange(out, oldStart + (oldCount != 0 ? 1 : 0), oldCount);
    out += " +";
    appendRange(out, newStart + (newCount != 0 ? 1 : 0), newCount);
    out += " @@\n";
    for (std::size_t e = from; e < to; ++e) {
      out += edits[e].kind == EditKind::insert ? '+' : edits[e].kind == EditKind::remove ? '-' : ' ';
      out += edits[e].line;
      if (edits[e].line.empty() || edits[e].line.back() != '\n') out += "\n\\ No newline at end of file\n";
    }
    previousEnd = to;
    i = to;
  }
}

}  // namespace

std::string UnifiedDiff::compute(std::optional<std::string_view> oldText, std::string_view path,
                                 std::optional<std::string_view> renameFrom, std::optional<std::string_view> newText) {
  std::string out = header(!oldText, path, renameFrom, !newText);
  const bool created = !oldText && newText;
  const bool deleted = oldText && !newText;
  // No hunk follows: an empty file created or deleted, or an unchanged content renamed.
  const bool noHunk = oldText.value_or("") == newText.value_or("");
  // Git reads rename lines only after its own first line.
  if ((noHunk && (created || deleted)) || (renameFrom && oldText && newText)) {
    out = gitHeader(created, path, renameFrom, deleted) + out;
    if (noHunk) return out;
  }
  if (oldText == newText) return out;
  const auto edits = editsOf(splitLines(oldText.value_or("")), splitLines(newText.value_or("")));
  renderHunks(edits, out);
  return out;
}

std::string UnifiedDiff::binary(bool created, std::string_view path, std::optional<std::string_view> renameFrom,
                                bool deleted) {
  return header(created, path, renameFrom, deleted) + "Binary files " + oldName(created, path, renameFrom) + " and " +
         newName(deleted, path) + " differ\n";
}

}  // namespace tarvik
