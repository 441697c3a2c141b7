#pragma once

#include <string>
#include <vector>

namespace tarvik {

class ForgeText;

/// A run of a line coloured by a grammar: code-point columns [start, end) and the
/// highlight scope whose style it takes ("keyword", "string", ...).
struct ForgeScopeSpan {
  int start = 0;
  int end = 0;
  std::string scope{};
  bool operator==(const ForgeScopeSpan&) const = default;
};

/// Where the control's grammar colours come from. The control asks only for the lines
/// it draws; a highlighter that works ahead (in idle time) answers from what it has and
/// bumps its version when more is ready, so the control draws again.
class ForgeHighlighter {
 public:
  virtual ~ForgeHighlighter() = default;
  virtual std::vector<ForgeScopeSpan> spansOf(const ForgeText& text, int line) = 0;
  virtual int version() const = 0;
};

}  // namespace tarvik
