#pragma once

#include "engine/editing/text_editing_value.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/rendering/render_box.hpp"

#include <memory>
#include <string>
#include <vector>

namespace tarvik::engine {

class PictureLayer;

/// The box of an editable text: lays the text out one hard line (paragraph) at a time,
/// so an edit re-lays out only the lines it touched; paints selection, text, the
/// composing underline, the caret and a placeholder; scrolls itself to keep the caret
/// in view (sideways on one line, up and down on several). Offsets are UTF-8 byte
/// offsets of the shown text.
class RenderEditable final : public RenderBox {
 public:
  struct Config {
    std::string text{};
    TextStyle style{};
    TextAlign textAlign = TextAlign::start;
    TextDirection textDirection = TextDirection::ltr;
    double textScaleFactor = 1.0;
    /// 1: one line that scrolls sideways; 0: as many lines as the text has; n: at most n
    /// lines shown, scrolling beyond.
    int maxLines = 1;
    int minLines = 1;
    TextSelection selection{};
    TextRange composing{};
    bool hasFocus = false;
    bool cursorVisible = false;
    Color cursorColor = Color(0xFF1A1A1A);
    double cursorWidth = 2;
    double cursorRadius = 0;
    std::optional<Color> selectionColor{};
    std::string placeholder{};
    TextStyle placeholderStyle{};
    bool operator==(const Config&) const = default;
  };

  const Config& config() const { return config_; }
  void setConfig(Config config);

  bool isMultiline() const { return config_.maxLines != 1; }
  /// The text offset under a point in local coordinates.
  int positionForPoint(Offset local);
  /// The caret rectangle at an offset, in local coordinates (after scrolling).
  Rect caretRect(int offset);
  /// Rectangles covering a range, in local coordinates.
  std::vector<Rect> boxesForRange(int start, int end);
  /// The start and end of the visual line holding `offset`.
  std::pair<int, int> visualLineBoundary(int offset);
  /// The hard line (paragraph) around `offset`, without its line break.
  std::pair<int, int> hardLineBoundary(int offset) const;
  /// The offset `lines` visual lines below (negative: above) `offset`, keeping
  /// `preferredX` (local, before scrolling) where possible.
  int verticalMove(int offset, int lines, double preferredX);
  /// The x of the caret at `offset`, in content coordinates.
  double caretX(int offset);
  double lineHeight();
  /// How many visual lines fit in the box.
  int visibleLineCount();
  /// Scrolls the content by `delta` along its scroll axis; false when it could not move.
  bool scrollBy(double delta);
  Offset scrollOffset() const { return scroll_; }
  /// After the next layout, scroll so that the caret (the selection's moving end) shows.
  void revealCaret() { revealCaret_ = true; }
  /// Hard lines laid out afresh in the last layout (the rest were reused).
  int lastRelayoutLines() const { return lastRelayoutLines_; }
  int lineCount() const { return int(lines_.size()); }

  void paint(PaintingContext& context, Offset offset) override;
  /// Its lines are layers of their own (see `paint`), so what is above it clips and
  /// transforms with layers too.
  bool alwaysNeedsCompositing() const override { return true; }

 protected:
  void performLayout() override;
  bool hitTestSelf(Offset) override { return true; }
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;

 private:
  struct Line {
    std::string text;
    int start = 0;
    double top = 0;
    TextRange composing{};  // within the line
    std::shared_ptr<const TextLayout> layout;
  };
  /// The layer that draws a shown line, kept while the line is drawn at the same place.
  struct LinePicture {
    const TextLayout* layout = nullptr;
    Offset at{};
    Rect clip{};
    std::shared_ptr<PictureLayer> layer;
  };
  ParagraphStyle paragraphStyle() const;
  std::shared_ptr<const TextLayout> layoutLine(const std::string& text, TextRange composing) const;
  void updateLines();
  /// Lays the changed text out without a layout pass when the size stays; false when a
  /// layout is needed.
  bool relayoutInPlace();
  void preparePlaceholder();
  /// The size for `width` with the current lines, within the constraints.
  Size contentSize(double width);
  std::size_t lineIndexOf(int offset) const;
  double contentHeight() const;
  double contentWidth() const;
  void applyReveal();

  Config config_;
  std::vector<Line> lines_;
  bool linesDirty_ = true;
  double layoutWidth_ = -1;
  double wrapWidth_ = 0;
  double minLineWidth_ = 0;
  Offset scroll_{};
  bool revealCaret_ = false;
  int lastRelayoutLines_ = 0;
  std::shared_ptr<const TextLayout> placeholderLayout_;
  mutable std::shared_ptr<const TextLayout> emptyLine_;
  std::vector<LinePicture> linePictures_;
};

}  // namespace tarvik::engine
