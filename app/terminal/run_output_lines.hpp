#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

inline constexpr std::size_t kRunOutputPendingLimit = 16384;

/// Splits run output into lines across chunks: a line ends at a carriage return or a line
/// feed; what follows the last break is kept until the next chunk, cut by `trimPending`.
class RunOutputLines {
 public:
  /// The complete lines that `chunk` finished, in order.
  std::vector<std::string> add(std::string_view chunk);
  const std::string& pending() const { return pending_; }
  /// Cuts the unfinished line to its last `limit` characters (whole UTF-8 sequences).
  void trimPending(std::size_t limit = kRunOutputPendingLimit);

 private:
  std::string pending_;
};

/// `line` without ANSI control sequences (CSI sequences).
std::string withoutAnsi(std::string_view line);

/// A compiled regular expression over UTF-8 lines (case-sensitive, `^` and `$` at the
/// line's ends) whose capture groups can be read.
class RunOutputPattern {
 public:
  explicit RunOutputPattern(std::string_view expression);
  ~RunOutputPattern();
  RunOutputPattern(RunOutputPattern&&) noexcept;
  RunOutputPattern& operator=(RunOutputPattern&&) noexcept;

  /// The groups of the first match anywhere in `line` (group 0 the whole match; an unset
  /// group is empty), or none.
  std::optional<std::vector<std::string>> match(std::string_view line) const;

 private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

/// Finds loopback addresses that a run prints: the last one of a chunk's complete lines
/// that the pattern's group 1 holds, whose scheme is allowed, whose host is "localhost",
/// "127.0.0.1" or "::1", with an explicit port from 1 to 65535 and no user information.
class LoopbackAddressParser {
 public:
  LoopbackAddressParser(std::string_view pattern, std::vector<std::string> schemes);
  /// The address as printed, when the chunk completed a line with an accepted one.
  std::optional<std::string> add(std::string_view chunk);

 private:
  RunOutputPattern pattern_;
  std::vector<std::string> schemes_;
  RunOutputLines lines_;
};

}  // namespace tarvik
