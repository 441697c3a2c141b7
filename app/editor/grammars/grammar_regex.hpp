#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string_view>

namespace tarvik {

/// Where an expression matched in a line: the whole match and its first groups, as byte
/// offsets; a group that took no part is (npos, npos).
struct RegexMatch {
  static constexpr std::size_t kGroups = 10;
  std::size_t start = 0;
  std::size_t end = 0;
  std::array<std::pair<std::size_t, std::size_t>, kGroups> groups{};
};

/// The match buffer a highlighter reuses for every search.
class RegexScratch {
 public:
  RegexScratch();
  ~RegexScratch();
  RegexScratch(const RegexScratch&) = delete;
  RegexScratch& operator=(const RegexScratch&) = delete;
  void* data() const { return data_; }

 private:
  void* data_;
};

/// One grammar expression, compiled for UTF-8 lines. Every search runs under match and
/// depth limits: an expression that would backtrack beyond them counts as not matching,
/// so no line can stall the highlighter.
class CompiledRegex {
 public:
  /// Throws `StateError` with the compiler's message when `pattern` is not valid.
  static std::unique_ptr<CompiledRegex> compile(std::string_view pattern, bool caseInsensitive);
  ~CompiledRegex();
  CompiledRegex(const CompiledRegex&) = delete;
  CompiledRegex& operator=(const CompiledRegex&) = delete;

  /// The first match starting at or after `from` in `subject`, which must be valid UTF-8
  /// (its end bounds the search); with `nonEmpty` an empty match does not count. False
  /// when there is none or a limit was hit.
  bool find(std::string_view subject, std::size_t from, RegexScratch& scratch, RegexMatch& match,
            bool nonEmpty = false) const;

 private:
  explicit CompiledRegex(void* code) : code_(code) {}
  void* code_;
};

}  // namespace tarvik
