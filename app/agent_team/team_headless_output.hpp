#pragma once

#include "app/settings/agent_launch_profile.hpp"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace tarvik {

/// What a headless agent printed, kept two ways: the result text its verdict is judged
/// from (standard output only, up to `kResultLimit` bytes) and the task's visible output
/// (both streams, cleaned and cut to its newest part). Standard output that cannot be one
/// JSON object keeps only its lines that can, the only ones a verdict reads.
class TeamHeadlessOutput {
 public:
  /// Standard output beyond this many bytes fails the task.
  static constexpr std::size_t kResultLimit = 10u * 1024u * 1024u;
  /// The standard output kept grows as strings do up to this size, and then at once to
  /// `kResultLimit`.
  static constexpr std::size_t kFirstBlock = 256u * 1024u;
  static constexpr std::string_view kOverLimitMessage =
      "에이전트 결과가 10 MiB 제한을 초과했습니다. 작업 폴더를 직접 검토하세요.";

  /// Pieces are UTF-8 text, decoded as the streams arrive.
  void addStdout(std::string piece);
  void addStderr(std::string piece);

  bool overLimit() const { return overLimit_; }
  /// What is kept of standard output for the verdict.
  const std::string& result() const { return result_; }
  /// The task's `output`.
  std::string visible() const;

  /// The task error of the finished run: over the limit, else the executor's verdict on
  /// the result text and the exit code. None for a success.
  std::optional<std::string> error(CodingAgent provider, int exitCode) const;

 private:
  struct PieceBytes;
  static PieceBytes scanPiece(std::string_view text);
  void keep(std::string_view piece);
  void keepObjectLines(std::string_view piece, const PieceBytes& bytes);
  void show(std::string piece, bool plain);

  std::size_t stdoutBytes_ = 0;
  bool overLimit_ = false;
  std::string result_;
  /// Until the first byte that is not JSON white space, the output may be one JSON object
  /// (kept whole); after any other first byte, claude's verdict is settled and only the
  /// lines that may be objects are kept, for the verdicts read line by line.
  enum class Shape { undecided, whole, lines };
  Shape shape_ = Shape::undecided;
  /// In `Shape::lines`: where the kept line that is being read began, and whether it is
  /// still in its leading blanks, kept, or dropped.
  enum class Line { start, kept, dropped };
  Line line_ = Line::start;
  std::size_t lineBegin_ = 0;
  /// The visible text as the pieces it was shown in, cleaned, rather than one string: a
  /// piece is kept without copying it and the oldest go whole as the text is cut. Small
  /// pieces are gathered into blocks, so that many tiny ones stay few.
  struct Kept {
    std::string text;
    /// The UTF-16 units of `text` after `cut` bytes.
    std::size_t units = 0;
    /// Only the front piece is cut.
    std::size_t cut = 0;
    bool ascii = true;
    bool block = false;
  };
  std::deque<Kept> kept_;
  /// The visible text's length in UTF-16 code units.
  std::size_t visibleUnits_ = 0;
};

}  // namespace tarvik
