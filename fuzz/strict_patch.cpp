#include "fuzz/strict_patch.hpp"

#include <charconv>
#include <vector>

namespace fuzz {
namespace {

class Lines {
 public:
  explicit Lines(std::string_view text) : text_(text) {}
  bool atEnd() const { return at_ >= text_.size(); }
  /// The next line without its line feed; nothing when the text ends without one.
  std::optional<std::string_view> next() {
    const auto lf = text_.find('\n', at_);
    if (lf == std::string_view::npos) return std::nullopt;
    const auto line = text_.substr(at_, lf - at_);
    at_ = lf + 1;
    return line;
  }
  std::optional<std::string_view> peek() const {
    const auto lf = text_.find('\n', at_);
    if (lf == std::string_view::npos) return std::nullopt;
    return text_.substr(at_, lf - at_);
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

std::vector<std::string_view> splitKeepingNewlines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto lf = text.find('\n', start);
    const auto end = lf == std::string_view::npos ? text.size() : lf + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

std::optional<std::size_t> number(std::string_view& text) {
  std::size_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

struct Range {
  std::size_t start = 0;
  std::size_t count = 1;
};

std::optional<Range> range(std::string_view& text) {
  Range r;
  auto start = number(text);
  if (!start) return std::nullopt;
  r.start = *start;
  if (text.starts_with(",")) {
    text.remove_prefix(1);
    auto count = number(text);
    if (!count || *count == 1) return std::nullopt;  // a count of one is never written
    r.count = *count;
  }
  // The line before the hunk for an empty range, else its first line (1-based).
  if (r.count != 0 && r.start == 0) return std::nullopt;
  return r;
}

std::optional<std::optional<std::string>> headerName(std::string_view name, std::string_view prefix) {
  if (name == "/dev/null") return std::optional<std::string>();
  auto unquoted = unquoteDiffName(name);
  if (!unquoted || !unquoted->starts_with(prefix)) return std::nullopt;
  return std::optional<std::string>(unquoted->substr(prefix.size()));
}

}  // namespace

std::optional<std::string> unquoteDiffName(std::string_view name) {
  if (!name.starts_with('"')) return std::string(name);
  std::string out;
  std::size_t i = 1;
  for (; i < name.size() && name[i] != '"'; ++i) {
    if (name[i] != '\\') {
      out += name[i];
      continue;
    }
    if (++i >= name.size()) return std::nullopt;
    const char c = name[i];
    switch (c) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 'a': out += '\a'; break;
      case 'b': out += '\b'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'v': out += '\v'; break;
      case 'f': out += '\f'; break;
      case 'r': out += '\r'; break;
      default: {
        if (c < '0' || c > '3' || i + 2 >= name.size()) return std::nullopt;
        int value = 0;
        for (int k = 0; k < 3; ++k) {
          const char d = name[i + static_cast<std::size_t>(k)];
          if (d < '0' || d > '7') return std::nullopt;
          value = value * 8 + (d - '0');
        }
        out += static_cast<char>(value);
        i += 2;
      }
    }
  }
  if (i != name.size() - 1) return std::nullopt;  // no closing quote, or text after it
  return out;
}

std::optional<StrictPatch> applyStrictPatch(std::string_view patch, std::optional<std::string_view> oldText,
                                            std::string& error) {
  auto fail = [&error](std::string message) -> std::optional<StrictPatch> {
    error = std::move(message);
    return std::nullopt;
  };
  StrictPatch result;
  Lines lines(patch);
  auto line = lines.next();
  // Git's own first line, and the mode line of a created or deleted file, as git writes
  // them before the rename and name lines.
  std::optional<bool> createdByMode;
  if (line && line->starts_with("diff --git ")) {
    line = lines.next();
    if (line && (*line == "new file mode 100644" || *line == "deleted file mode 100644")) {
      createdByMode = line->starts_with("new");
      line = lines.next();
    }
  }
  if (line && line->starts_with("rename from ")) {
    result.renameFrom = unquoteDiffName(line->substr(12));
    line = lines.next();
    if (!result.renameFrom || !line || !line->starts_with("rename to ")) return fail("bad rename lines");
    result.renameTo = unquoteDiffName(line->substr(10));
    if (!result.renameTo) return fail("bad rename to");
    line = lines.next();
  }
  if (!line || !line->starts_with("--- ")) return fail("no --- line");
  auto oldName = headerName(line->substr(4), "a/");
  line = lines.next();
  if (!oldName || !line || !line->starts_with("+++ ")) return fail("bad --- line or no +++ line");
  auto newName = headerName(line->substr(4), "b/");
  if (!newName) return fail("bad +++ line");
  result.oldName = *oldName;
  result.newName = *newName;
  if (oldText.has_value() != result.oldName.has_value()) return fail("--- /dev/null does not match the old side");
  if (createdByMode && *createdByMode != !result.oldName.has_value()) return fail("new file mode on an old side");
  if (createdByMode && !*createdByMode && result.newName.has_value()) return fail("deleted file mode on a new side");

  const auto old = splitKeepingNewlines(oldText.value_or(""));
  std::string out;
  std::size_t copied = 0;  // old lines consumed so far
  while (!lines.atEnd()) {
    auto hunkHeader = lines.next();
    if (!hunkHeader || !hunkHeader->starts_with("@@ -") || !hunkHeader->ends_with(" @@")) return fail("bad hunk header");
    auto spec = hunkHeader->substr(4, hunkHeader->size() - 7);
    auto oldRange = range(spec);
    if (!oldRange || !spec.starts_with(" +")) return fail("bad old range");
    spec.remove_prefix(2);
    auto newRange = range(spec);
    if (!newRange || !spec.empty()) return fail("bad new range");
    const std::size_t at = oldRange->count == 0 ? oldRange->start : oldRange->start - 1;
    if (at < copied || at > old.size()) return fail("hunk out of order or past the end");
    for (; copied < at; ++copied) out += old[copied];
    std::size_t oldSeen = 0, newSeen = 0;
    while (oldSeen < oldRange->count || newSeen < newRange->count) {
      auto body = lines.next();
      if (!body || body->empty()) return fail("hunk ends early");
      std::string text(body->substr(1));
      text += '\n';
      if (auto marker = lines.peek(); marker && *marker == "\\ No newline at end of file") {
        lines.next();
        text.pop_back();
      }
      const char kind = (*body)[0];
      if (kind == ' ' || kind == '-') {
        if (copied >= old.size() || old[copied] != text) return fail("context or removed line does not match");
        ++copied;
        ++oldSeen;
        if (oldSeen > oldRange->count) return fail("too many old lines");
      }
      if (kind == ' ' || kind == '+') {
        out += text;
        ++newSeen;
        if (newSeen > newRange->count) return fail("too many new lines");
      }
      if (kind != ' ' && kind != '-' && kind != '+') return fail("bad hunk line");
    }
  }
  for (; copied < old.size(); ++copied) out += old[copied];
  if (result.newName) result.newText = std::move(out);
  else if (!out.empty()) return fail("a deleted file keeps content");
  return result;
}

}  // namespace fuzz
