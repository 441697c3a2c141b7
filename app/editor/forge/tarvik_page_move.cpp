#include "app/editor/forge/tarvik_page_move.hpp"

#include "platform/text/utf8.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

int tarvikPageRows(double viewportHeight, double lineHeight) {
  if (!std::isfinite(viewportHeight) || !(lineHeight > 0)) return 1;
  return std::max(1, int(std::floor(viewportHeight / lineHeight)));
}

CodeLineSelection tarvikPageMove(const CodeLineEditingController& document, TarvikPageMoveIntent intent, int rows) {
  const auto& lines = document.lines();
  CodeLineSelection s = document.selection();
  const int line = std::clamp(s.extentIndex + (intent.down ? rows : -rows), 0, int(lines.size()) - 1);
  const int column = std::min(s.extentOffset, int(platform::codePointLength(lines[std::size_t(line)])));
  if (intent.extendSelection) {
    s.extentIndex = line;
    s.extentOffset = column;
    s.extentAffinity = TextAffinity::downstream;
    return s;
  }
  return CodeLineSelection::collapsed(line, column);
}

}  // namespace tarvik
