#pragma once

#include "app/terminal/tarvik_xterm_theme.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/rendering/render_box.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>

namespace tarvik {

class TerminalEmulator;
struct TerminalLine;

namespace engine {
class PictureLayer;
class TextLayout;
}  // namespace engine

/// A cell of the whole buffer: `line` counts from the first line ever written, so it stays
/// put while the scrollback drops lines at its limit.
struct TerminalPoint {
  std::int64_t line = 0;
  int column = 0;
  auto operator<=>(const TerminalPoint&) const = default;
};

/// The cells between two points, in either order.
struct TerminalSelection {
  TerminalPoint anchor;
  TerminalPoint extent;
  bool isEmpty() const { return anchor == extent; }
  bool operator==(const TerminalSelection&) const = default;
};

/// The box that draws a terminal's grid: cell backgrounds, one text layout per row
/// (kept while the row's cells and colours stay the same, each row a picture of its own),
/// the selection and the cursor. Its layout fits the grid to the box and resizes the
/// terminal to it.
class RenderTerminal final : public engine::RenderBox {
 public:
  explicit RenderTerminal(TerminalEmulator& terminal);
  ~RenderTerminal() override;

  void setTerminal(TerminalEmulator& terminal);
  void setTheme(const TarvikXtermTheme& theme);
  void setTextStyle(engine::TextStyle style);
  void setSelection(std::optional<TerminalSelection> selection);
  void setCursorShown(bool shown);
  void setFocused(bool focused);
  /// Lines scrolled back into the scrollback, 0 at the bottom.
  void setScrollBack(int lines);

  int scrollBack() const { return scrollBack_; }
  double cellWidth() const { return cellWidth_; }
  double lineHeight() const { return lineHeight_; }
  /// The buffer cell under a local point.
  TerminalPoint pointAt(engine::Offset local) const;
  /// Rows whose layouts the last paint made afresh.
  int lastShapedRows() const { return lastShaped_; }

  void paint(engine::PaintingContext& context, engine::Offset offset) override;
  bool isRepaintBoundary() const override { return true; }

 protected:
  void performLayout() override;
  bool hitTestSelf(engine::Offset) override { return true; }

 private:
  struct Row;
  /// The picture of `line`, whose cells hash to `key`.
  std::shared_ptr<const Row> rowOf(const TerminalLine& line, std::uint64_t key);
  void measureCell();

  TerminalEmulator* terminal_;
  TarvikXtermTheme theme_ = TarvikXtermTheme::defaultDark();
  engine::TextStyle style_;
  std::optional<TerminalSelection> selection_;
  bool cursorShown_ = true;
  bool focused_ = false;
  int scrollBack_ = 0;
  double cellWidth_ = 8;
  double lineHeight_ = 16;
  int lastShaped_ = 0;
  // Rows drawn by the last paint, by the hash of their cells, and their pictures.
  std::unordered_map<std::uint64_t, std::shared_ptr<const Row>> rows_;
};

}  // namespace tarvik
