#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik {

/// The running summary of a test runner's JSON event lines. Plain text lines are
/// allowed and ignored.
class TeamTestReport {
 public:
  /// Once the results, hidden and skipped entries together number more than this, the
  /// report has overflowed and looks at no further line.
  static constexpr std::size_t kEntryLimit = 200000;

  /// Takes one line of output. Throws `FormatError` for a completion event whose
  /// "result" is present but not text.
  void line(std::string_view text);

  /// Tests that succeeded, did not succeed, and were skipped; hidden tests never count.
  std::int64_t passed() const;
  std::int64_t failed() const;
  std::int64_t skipped() const;

  /// A completion event of the whole run said it succeeded.
  bool done() const { return done_; }
  /// An error event, or a completion of the run that did not say it succeeded.
  bool error() const { return error_; }
  /// A line that looked like a JSON object was not valid JSON.
  bool malformed() const { return malformed_; }
  bool overflow() const { return overflow_; }

 private:
  std::map<std::int64_t, std::string> results_;
  std::set<std::int64_t> hidden_;
  std::set<std::int64_t> skipped_;
  bool done_ = false;
  bool error_ = false;
  bool malformed_ = false;
  bool overflow_ = false;
};

/// Splits a child's output stream into lines at "\n" as it arrives: bytes are decoded as
/// UTF-8 (malformed sequences and characters split across chunks handled) and a carriage
/// return before the line feed stays in the line. A line longer than `kLineLimit` UTF-16
/// units ends the splitting: that line is dropped and everything after it discarded.
class TeamVerificationLineReader {
 public:
  static constexpr std::size_t kLineLimit = 1048576;

  /// The lines completed by `bytes`.
  std::vector<std::string> feed(std::string_view bytes);
  /// The unfinished last line, unless it is empty or the limit was passed.
  std::optional<std::string> finish();
  bool overLimit() const { return overLimit_; }

 private:
  void take(std::string_view text, std::vector<std::string>& lines);

  std::string pending_;
  std::string line_;
  std::size_t lineUnits_ = 0;
  bool overLimit_ = false;
};

}  // namespace tarvik
