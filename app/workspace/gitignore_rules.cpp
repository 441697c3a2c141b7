#include "app/workspace/gitignore_rules.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <iterator>
#include <optional>

namespace tarvik {
namespace {

// A rule is a glob over one short path: a few thousand steps are plenty for any real
// one, and this caps what a hostile rule (nested stars) costs per path.
constexpr std::uint32_t kMatchLimit = 20'000;
constexpr std::uint32_t kDepthLimit = 2'000;

std::string pcreMessage(int code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  return length < 0 ? "error " + std::to_string(code) : std::string(reinterpret_cast<const char*>(buffer), length);
}

/// Drops the line's carriage return, then trailing spaces that are not escaped with a
/// backslash. Tabs and escaped spaces stay part of the pattern.
std::string_view trimRuleLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::size_t keep = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      if (++i == line.size()) return line;  // a lone backslash at the end stays
      keep = i + 1;
    } else if (line[i] != ' ') {
      keep = i + 1;
    }
  }
  return line.substr(0, keep);
}

void appendLiteral(std::string& out, unsigned char c) {
  if (std::isalnum(c)) {
    out += static_cast<char>(c);
    return;
  }
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

/// A class such as "[a-z]", "[!0-9]" or "[[:digit:]_]" from `glob[i]` == '['; `i` ends
/// after its "]". Nothing when the class never ends: git then matches nothing.
std::optional<std::string> translateClass(std::string_view glob, std::size_t& i) {
  std::size_t p = i + 1;
  bool negated = false;
  if (p < glob.size() && (glob[p] == '!' || glob[p] == '^')) {
    negated = true;
    ++p;
  }
  std::string set;
  bool first = true;
  // The previous single character, which may open a range; -1 after a range or class.
  int previous = -1;
  while (true) {
    if (p >= glob.size()) return std::nullopt;
    const auto c = static_cast<unsigned char>(glob[p]);
    if (c == ']' && !first) break;
    first = false;
    if (c == '\\') {
      if (++p >= glob.size()) return std::nullopt;
      const auto escaped = static_cast<unsigned char>(glob[p]);
      appendLiteral(set, escaped);
      previous = escaped;
      ++p;
    } else if (c == '-' && previous >= 0 && p + 1 < glob.size() && glob[p + 1] != ']') {
      ++p;
      auto last = static_cast<unsigned char>(glob[p]);
      if (last == '\\') {
        if (++p >= glob.size()) return std::nullopt;
        last = static_cast<unsigned char>(glob[p]);
      }
      // A reversed range holds nothing, but its first character was taken already.
      if (last >= previous) {
        set += '-';
        appendLiteral(set, last);
      }
      previous = -1;
      ++p;
    } else if (c == '[' && p + 1 < glob.size() && glob[p + 1] == ':') {
      const auto close = glob.find(']', p + 2);
      if (close == std::string_view::npos) return std::nullopt;
      if (close < p + 3 || glob[close - 1] != ':') {
        // No ":]": an ordinary "[".
        appendLiteral(set, c);
        previous = c;
        ++p;
        continue;
      }
      const auto name = glob.substr(p + 2, close - 1 - (p + 2));
      static constexpr std::string_view kNames[] = {"alnum", "alpha", "blank", "cntrl", "digit", "graph",
                                                    "lower", "print", "punct", "space", "upper", "xdigit"};
      if (std::find(std::begin(kNames), std::end(kNames), name) == std::end(kNames)) {
        throw platform::FormatError("unknown character class [:" + std::string(name) + ":]");
      }
      set += "[:" + std::string(name) + ":]";
      previous = -1;
      p = close + 1;
    } else {
      appendLiteral(set, c);
      previous = c;
      ++p;
    }
  }
  i = p + 1;
  // A class never matches "/".
  return negated ? "[^/" + set + "]" : "(?!/)[" + set + "]";
}

/// The glob as an expression body, by git's rules: "*" and "?" stop at "/"; "**" spans
/// folders only as a whole segment ("**/x", "x/**", "x/**/y"), elsewhere it is a plain
/// "*"; a backslash makes the next character literal. Nothing when the glob can never
/// match (an unterminated class, a trailing lone backslash).
///
/// A pattern with a "/" is matched as git matches it: its literal start (up to the first
/// "*", "?", "[" or backslash) is compared first and the rest is a glob of its own, so a
/// "**" right after that start counts as a whole segment ("c**/x" matches "cx" and
/// "c/y/x").
std::optional<std::string> translate(std::string_view glob, bool anchored) {
  const std::size_t literalEnd = anchored ? std::min(glob.find_first_of("*?[\\"), glob.size()) : 0;
  std::string out;
  out.reserve(glob.size() * 2);
  for (std::size_t i = 0; i < glob.size();) {
    const char c = glob[i];
    if (c == '*') {
      const std::size_t runStart = i;
      while (i < glob.size() && glob[i] == '*') ++i;
      const bool atSegmentStart = runStart == 0 || runStart == literalEnd || glob[runStart - 1] == '/';
      const bool slashNext = i < glob.size() && (glob[i] == '/' || (glob[i] == '\\' && i + 1 < glob.size() && glob[i + 1] == '/'));
      if (i - runStart >= 2 && atSegmentStart && (i == glob.size() || slashNext)) {
        if (i == glob.size()) {
          out += ".*";
        } else {
          out += "(?:.*/)?";
          i += glob[i] == '\\' ? 2 : 1;
        }
      } else {
        out += "[^/]*";
      }
    } else if (c == '?') {
      out += "[^/]";
      ++i;
    } else if (c == '[') {
      auto set = translateClass(glob, i);
      if (!set) return std::nullopt;
      out += *set;
    } else if (c == '\\') {
      if (i + 1 >= glob.size()) return std::nullopt;
      appendLiteral(out, static_cast<unsigned char>(glob[i + 1]));
      i += 2;
    } else {
      appendLiteral(out, static_cast<unsigned char>(c));
      ++i;
    }
  }
  return out;
}

// One match-data block per thread: rules are matched from the loop and from search and
// listing workers at once.
pcre2_match_data* threadMatchData() {
  struct Holder {
    pcre2_match_data* data = pcre2_match_data_create(1, nullptr);
    ~Holder() { pcre2_match_data_free(data); }
  };
  thread_local Holder holder;
  return holder.data;
}

}  // namespace

struct GitignoreRule::Compiled {
  pcre2_code* code = nullptr;
  pcre2_match_context* context = nullptr;
  std::string line;
  mutable std::atomic<bool> limitLogged{false};
  ~Compiled() {
    pcre2_match_context_free(context);
    pcre2_code_free(code);
  }
};

GitignoreRule GitignoreRule::parse(std::string_view line) {
  GitignoreRule rule;
  std::string_view text = trimRuleLine(line);
  if (!text.empty() && text.front() == '!') {
    rule.negated_ = true;
    text.remove_prefix(1);
  }
  if (!text.empty() && text.back() == '/') {
    rule.directoryOnly_ = true;
    text.remove_suffix(1);
  }
  rule.anchored_ = text.find('/') != std::string_view::npos;
  if (!text.empty() && text.front() == '/') text.remove_prefix(1);
  // An empty pattern (a line of spaces, a lone "!" or "/") matches nothing.
  const auto translated = text.empty() ? std::nullopt : translate(text, rule.anchored_);
  const std::string body = translated ? *translated : "(?!)";
  rule.pattern_ = "^" + body + "$";
  // An unanchored rule matches any trailing run of whole segments: one search for the
  // body after the start or after a "/" does that in a single pass.
  const std::string expression = rule.anchored_ ? rule.pattern_ : "(?:^|/)(?:" + body + ")$";
  int error = 0;
  PCRE2_SIZE offset = 0;
  auto compiled = std::make_shared<Compiled>();
  compiled->line = std::string(line);
  // Bytes, as git compares them: "?" is one byte, classes hold bytes.
  compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                                 PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr);
  if (!compiled->code) {
    throw platform::FormatError(pcreMessage(error) + " (at offset " + std::to_string(offset) + ")");
  }
  pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter
  compiled->context = pcre2_match_context_create(nullptr);
  pcre2_set_match_limit(compiled->context, kMatchLimit);
  pcre2_set_depth_limit(compiled->context, kDepthLimit);
  rule.compiled_ = std::move(compiled);
  return rule;
}

bool GitignoreRule::matches(std::string_view relativePath, bool isDirectory) const {
  if (directoryOnly_ && !isDirectory) return false;
  const int rc = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(relativePath.data()), relativePath.size(),
                             0, 0, threadMatchData(), compiled_->context);
  if (rc >= 0) return true;
  if (rc != PCRE2_ERROR_NOMATCH && !compiled_->limitLogged.exchange(true)) {
    platform::logWarning("tarvik.workspace.ignore",
                         "the ignore rule \"" + compiled_->line + "\" is too costly to evaluate (" + pcreMessage(rc) +
                             "); it is taken as not matching where it gives up, first at \"" +
                             std::string(relativePath) + "\"");
  }
  return false;
}

GitignoreRules GitignoreRules::parse(std::string_view text) {
  std::vector<GitignoreRule> rules;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const auto line = text.substr(start, end - start);
    // Only an empty line and one that starts with "#" are no rule: white space before a
    // "#", or a line of tabs, is a pattern.
    // A line of spaces is an empty pattern, which matches nothing.
    if (!line.empty() && line.front() != '#' && !trimRuleLine(line).empty()) {
      try {
        rules.push_back(GitignoreRule::parse(line));
      } catch (const platform::FormatError& error) {
        platform::logWarning("tarvik.workspace.ignore",
                             "skipping an ignore rule that does not compile: " + error.message());
      }
    }
    if (end == text.size()) break;
    start = end + 1;
  }
  return GitignoreRules(std::move(rules));
}

bool GitignoreRules::isIgnored(std::string_view relativePath, bool isDirectory) const {
  // The last matching rule decides: look from the end and stop at the first match.
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it) {
    if (it->matches(relativePath, isDirectory)) return !it->negated();
  }
  return false;
}

}  // namespace tarvik
