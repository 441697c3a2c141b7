#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// One match of a `KnowledgePattern`: the whole match and each group, as views into the
/// subject; a group that took no part is nullopt.
struct KnowledgeMatch {
  std::size_t start = 0;
  std::size_t end = 0;
  std::vector<std::optional<std::string_view>> groups{};

  std::optional<std::string_view> group(std::size_t n) const {
    return n < groups.size() ? groups[n] : std::nullopt;
  }
};

/// A regular expression written in ECMAScript's conventions, compiled once with PCRE2 in
/// UTF mode: "\w" and "\d" stay ASCII, "\s" and "\S" are ECMAScript's Unicode white space,
/// "$" matches only at the very end unless `multiline`; "." matches no line terminator.
/// Matching is thread-safe.
class KnowledgePattern {
 public:
  /// Throws `ArgumentError` when the pattern does not compile.
  explicit KnowledgePattern(std::string_view ecmaSource, bool multiline = false);
  ~KnowledgePattern();
  KnowledgePattern(const KnowledgePattern&) = delete;
  KnowledgePattern& operator=(const KnowledgePattern&) = delete;

  /// The first match at or after byte `from`.
  std::optional<KnowledgeMatch> find(std::string_view subject, std::size_t from = 0) const;
  /// Every match left to right, as a global ECMAScript search does.
  std::vector<KnowledgeMatch> findAll(std::string_view subject) const;
  bool test(std::string_view subject) const { return find(subject).has_value(); }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tarvik
