#pragma once

namespace tarvik::engine {

/// The cursor shapes a host can show.
enum class SystemMouseCursor {
  none, basic, click, forbidden, wait, progress, contextMenu, help, text, verticalText, cell, precise, move, grab,
  grabbing, noDrop, alias, copy, disappearing, allScroll, resizeLeftRight, resizeUpDown, resizeUpLeftDownRight,
  resizeUpRightDownLeft, resizeUp, resizeDown, resizeLeft, resizeRight, resizeUpLeft, resizeUpRight, resizeDownLeft,
  resizeDownRight, resizeColumn, resizeRow, zoomIn, zoomOut
};

/// The cursor a mouse region asks for: a system shape, or `defer` to leave the choice to
/// the regions below (inside) it. Where no region decides, the cursor is `basic`.
struct MouseCursor {
  enum class Kind { defer, system };
  Kind kind = Kind::defer;
  SystemMouseCursor shape = SystemMouseCursor::basic;

  static constexpr MouseCursor defer() { return {}; }
  static constexpr MouseCursor system(SystemMouseCursor s) { return {Kind::system, s}; }
  bool operator==(const MouseCursor&) const = default;
};

/// Shorthands for the common shapes: `SystemMouseCursors::click`.
namespace SystemMouseCursors {
inline constexpr MouseCursor basic = MouseCursor::system(SystemMouseCursor::basic);
inline constexpr MouseCursor click = MouseCursor::system(SystemMouseCursor::click);
inline constexpr MouseCursor text = MouseCursor::system(SystemMouseCursor::text);
inline constexpr MouseCursor forbidden = MouseCursor::system(SystemMouseCursor::forbidden);
inline constexpr MouseCursor grab = MouseCursor::system(SystemMouseCursor::grab);
inline constexpr MouseCursor grabbing = MouseCursor::system(SystemMouseCursor::grabbing);
inline constexpr MouseCursor allScroll = MouseCursor::system(SystemMouseCursor::allScroll);
inline constexpr MouseCursor none = MouseCursor::system(SystemMouseCursor::none);
inline constexpr MouseCursor resizeColumn = MouseCursor::system(SystemMouseCursor::resizeColumn);
inline constexpr MouseCursor resizeRow = MouseCursor::system(SystemMouseCursor::resizeRow);
}  // namespace SystemMouseCursors

/// The host's cursor: shows `shape` while the mouse `device` is over the window.
class MouseCursorHost {
 public:
  virtual ~MouseCursorHost() = default;
  virtual void setCursor(int device, SystemMouseCursor shape) = 0;
};

}  // namespace tarvik::engine
