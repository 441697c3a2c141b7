#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace tarvik {

/// One compiled PCRE2 pattern (UTF and Unicode properties on) for the redaction rules.
/// Compiled once where it is declared `static`; matching is thread-safe.
class RedactionPattern {
 public:
  /// Throws `StateError` for a pattern that does not compile (a programming error).
  explicit RedactionPattern(std::string_view pattern, bool ignoreCase = false);
  ~RedactionPattern();
  RedactionPattern(const RedactionPattern&) = delete;
  RedactionPattern& operator=(const RedactionPattern&) = delete;

  struct Match {
    std::size_t begin = 0;
    std::size_t end = 0;
    /// The first capture group, when the pattern has one and it took part.
    std::size_t groupBegin = 0;
    std::size_t groupEnd = 0;
    bool hasGroup = false;
  };

  /// Calls `onMatch` for every match from left to right; an empty match moves on by one
  /// character.
  void forEach(std::string_view text, const std::function<void(const Match&)>& onMatch) const;
  /// Replaces every match by what `replacement` makes of it.
  std::string replace(std::string_view text, const std::function<std::string(std::string_view whole, const Match&)>& replacement) const;
  /// Replaces every match by `with`.
  std::string replace(std::string_view text, std::string_view with) const;
  bool matches(std::string_view text) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// The credentials known by their fixed prefix: provider and payment keys, GitHub tokens
/// (classic and fine-grained), Slack tokens, AWS key ids and Google keys.
const std::array<const RedactionPattern*, 7>& credentialPrefixPatterns();

}  // namespace tarvik
