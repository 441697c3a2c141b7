#include "app/contracts/unified_diff.hpp"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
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

bool needsQuoting(std::string_view path) {
  return std::any_of(path.begin(), path.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f;
  });
}

/// A path as git writes it in diff headers: unchanged, or, when it holds a control
/// character, in double quotes with C escapes (\n, \t, octal for the rest).
std::string quoted(std::string_view path) {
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
  return quoted("a/" + std::string(renameFrom ? *renameFrom : path));
}

std::string newName(bool deleted, std::string_view path) {
  return deleted ? "/dev/null" : quoted("b/" + std::string(path));
}

std::string header(bool created, std::string_view path, std::optional<std::string_view> renameFrom, bool deleted) {
  std::string out;
  if (renameFrom) {
    out += "rename from " + quoted(*renameFrom) + "\n";
    out += "rename to " + quoted(path) + "\n";
  }
  out += "--- " + oldName(created, path, renameFrom) + "\n";
  out += "+++ " + newName(deleted, path) + "\n";
  return out;
}

/// Myers' shortest edit script over interned lines, bounded at `kMaxEditSteps` steps.
/// Returns false when no script was found within the bound.
bool boundedMyers(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b,
                  const std::vector<std::string_view>& aLines, const std::vector<std::string_view>& bLines,
                  std::vector<Edit>& out) {
  const long n = static_cast<long>(a.size());
  const long m = static_cast<long>(b.size());
  if (n + m == 0) return true;
  const long max = std::min<long>(n + m, UnifiedDiff::kMaxEditSteps);
  std::vector<long> v(static_cast<std::size_t>(2 * max + 2), 0);
  // The trace of step d (a copy of V[max-d .. max+d]) starts at offset d*d.
  std::vector<long> trace;
  const auto at = [&](long k) -> long& { return v[static_cast<std::size_t>(max + k)]; };

  long found = -1;
  for (long d = 0; d <= max && found < 0; ++d) {
    trace.insert(trace.end(), v.begin() + (max - d), v.begin() + (max + d + 1));
    for (long k = -d; k <= d; k += 2) {
      long x = (k == -d || (k != d && at(k - 1) < at(k + 1))) ? at(k + 1) : at(k - 1) + 1;
      long y = x - k;
      while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) {
        ++x;
        ++y;
      }
      at(k) = x;
      if (x >= n && y >= m) {
        found = d;
        break;
      }
    }
  }
  if (found < 0) return false;

  std::vector<Edit> reversed;
  long x = n;
  long y = m;
  for (long d = found; d >= 0; --d) {
    const long* t = trace.data() + d * d;  // t[k + d] is V[max + k] before step d
    const long k = x - y;
    const long prevK = (k == -d || (k != d && t[k - 1 + d] < t[k + 1 + d])) ? k + 1 : k - 1;
    const long prevX = d > 0 ? t[prevK + d] : 0;
    const long prevY = prevX - prevK;
    while (x > prevX && y > prevY) {
      reversed.push_back({EditKind::equal, aLines[static_cast<std::size_t>(x - 1)]});
      --x;
      --y;
    }
    if (d > 0) {
      if (x == prevX) {
        reversed.push_back({EditKind::insert, bLines[static_cast<std::size_t>(y - 1)]});
      } else {
        reversed.push_back({EditKind::remove, aLines[static_cast<std::size_t>(x - 1)]});
      }
    }
    x = prevX;
    y = prevY;
  }
  out.insert(out.end(), reversed.rbegin(), reversed.rend());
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

  const std::vector<std::string_view> a(oldLines.begin() + static_cast<long>(prefix),
                                        oldLines.end() - static_cast<long>(suffix));
  const std::vector<std::string_view> b(newLines.begin() + static_cast<long>(prefix),
                                        newLines.end() - static_cast<long>(suffix));
  // Lines are compared by identity numbers, so the search compares integers, not text.
  std::unordered_map<std::string_view, std::uint32_t> ids;
  ids.reserve(a.size() + b.size());
  const auto intern = [&](const std::vector<std::string_view>& lines) {
    std::vector<std::uint32_t> out;
    out.reserve(lines.size());
    for (const auto line : lines) out.push_back(ids.try_emplace(line, static_cast<std::uint32_t>(ids.size())).first->second);
    return out;
  };
  const auto aIds = intern(a);
  const auto bIds = intern(b);
  if (!boundedMyers(aIds, bIds, a, b, edits)) {
    for (const auto line : a) edits.push_back({EditKind::remove, line});
    for (const auto line : b) edits.push_back({EditKind::insert, line});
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
  // oldBefore[i] / newBefore[i]: old and new lines before position i.
  std::vector<std::size_t> oldBefore(n + 1, 0);
  std::vector<std::size_t> newBefore(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    oldBefore[i + 1] = oldBefore[i] + (edits[i].kind != EditKind::insert ? 1 : 0);
    newBefore[i + 1] = newBefore[i] + (edits[i].kind != EditKind::remove ? 1 : 0);
  }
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

    const std::size_t oldCount = oldBefore[to] - oldBefore[from];
    const std::size_t newCount = newBefore[to] - newBefore[from];
    out += "@@ -";
    appendRange(out, oldBefore[from] + (oldCount != 0 ? 1 : 0), oldCount);
    out += " +";
    appendRange(out, newBefore[from] + (newCount != 0 ? 1 : 0), newCount);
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
