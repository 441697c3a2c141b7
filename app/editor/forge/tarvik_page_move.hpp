#pragma once

#include "app/editor/code_line_editing_controller.hpp"

namespace tarvik {

struct TarvikPageMoveIntent {
  bool down = true;
  bool extendSelection = false;
  bool operator==(const TarvikPageMoveIntent&) const = default;
};

/// Lines one page moves: the whole lines that fit the viewport, at least one; one when
/// the viewport is unbounded or the line height is not positive.
int tarvikPageRows(double viewportHeight, double lineHeight);

/// The selection after a page move: the extent moves `rows` lines, keeping its column
/// where the target line is long enough; without extend the selection collapses there.
CodeLineSelection tarvikPageMove(const CodeLineEditingController& document, TarvikPageMoveIntent intent, int rows);

}  // namespace tarvik
