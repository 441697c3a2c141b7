#include "app/workspace/gitignore_rules.hpp"

#include "platform/base/errors.hpp"
#include "platform/base/log.hpp"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cctype>

namespace tarvik {
namespace {

std::string pcreMessage(int code) {
  PCRE2_UCHAR buffer[256];
  const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
  return length < 0 ? "error " + std::to_string(code) : std::string(reinterpret_cast<const char*>(buffer), length);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trimRight(std::string_view text) {
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim(std::string_view text) {
  text = trimRight(text);
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  return text;
}

/// The glob as an expression body. "**/" may stand for no folder at all, but never for
/// part of a name: "**/tmp" matches "tmp" and "a/tmp", not "footmp".
std::string translate(std::string_view glob) {
  std::string out;
  out.reserve(glob.size() * 2);
  for (std::size_t i = 0; i < glob.size();) {
    const char c = glob[i];
    if (c == '*' && i + 1 < glob.size() && glob[i + 1] == '*') {
      if (i + 2 < glob.size() && glob[i + 2] == '/') {
        out += "(?:.*/)?";
        i += 3;
      } else {
        out += ".*";
        i += 2;
      }
    } else if (c == '*') {
      out += "[^/]*";
      ++i;
    } else if (c == '?') {
      out += "[^/]";
      ++i;
    } else if (c == '[') {
      const auto close = glob.find(']', i + 1);
      if (close == std::string_view::npos) {
        out += "\\[";
        ++i;
      } else {
        out.append(glob.substr(i, close - i + 1));
        i = close + 1;
      }
    } else {
      const auto u = static_cast<unsigned char>(c);
      if (u < 0x80 && !std::isalnum(u)) out += '\\';
      out += c;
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
  ~Compiled() { pcre2_code_free(code); }
};

GitignoreRule GitignoreRule::parse(std::string_view line) {
  GitignoreRule rule;
  std::string_view text = trimRight(line);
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
  const std::string body = translate(text);
  rule.pattern_ = "^" + body + "$";
  // An unanchored rule matches any trailing run of whole segments: one search for the
  // body after the start or after a "/" does that in a single pass.
  const std::string expression = rule.anchored_ ? rule.pattern_ : "(?:^|/)(?:" + body + ")$";
  int error = 0;
  PCRE2_SIZE offset = 0;
  auto compiled = std::make_shared<Compiled>();
  compiled->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                                 PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr);
  if (!compiled->code) {
    throw platform::FormatError(pcreMessage(error) + " (at offset " + std::to_string(offset) + ")");
  }
  pcre2_jit_compile(compiled->code, PCRE2_JIT_COMPLETE);  // falls back to the interpreter
  rule.compiled_ = std::move(compiled);
  return rule;
}

bool GitignoreRule::matches(std::string_view relativePath, bool isDirectory) const {
  if (directoryOnly_ && !isDirectory) return false;
  const int rc = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(relativePath.data()), relativePath.size(),
                             0, 0, threadMatchData(), nullptr);
  return rc >= 0;
}

GitignoreRules GitignoreRules::parse(std::string_view text) {
  std::vector<GitignoreRule> rules;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const auto line = text.substr(start, end - start);
    const auto trimmed = trim(line);
    if (!trimmed.empty() && trimmed.front() != '#') {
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
