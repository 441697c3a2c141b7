#pragma once

#include "app/editor/forge/forge_controller.hpp"
#include "app/editor/forge/forge_highlighter.hpp"
#include "app/editor/forge/forge_scroll_controller.hpp"
#include "engine/painting/color.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/rendering/render_box.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarvik {

namespace engine {
class PictureLayer;
class TextLayout;
}

/// How the code control draws.
struct ForgeEditorLook {
  engine::TextStyle textStyle{};
  /// Height of one line: font size times its line height factor.
  double lineHeight = 13;
  engine::Color background{};
  engine::Color gutterText{};
  engine::Color selection{};
  engine::Color cursor{};
  engine::Color error = engine::Color(0xFFE5534B);
  engine::Color warning = engine::Color(0xFFD29922);
  /// Marks standing in for invisible format characters.
  engine::Color invisibleMark = engine::Color(0xFFE5534B);
  /// Styles of grammar scopes.
  std::map<std::string, engine::TextStyle> scopes{};
  /// Colours of semantic token types, by type number.
  std::vector<engine::Color> tokenColors{};
  bool operator==(const ForgeEditorLook&) const = default;
};

/// The box of the code control. It lays out and paints only the lines in view, plus a
/// few above and below: one text layout per line, cached by its text, its coloured
/// spans and the preedit shown in it, and dropped when the line scrolls far away. A
/// line longer than `kForgeLongLineColumns` is shaped in chunks, only those near the
/// viewport. Invisible format characters (bidirectional controls, zero-width spaces and
/// the like) are drawn as visible marks so the code cannot read differently from what
/// it is. A gutter on the left shows line labels and diagnostic marks.
class RenderForgeEditor final : public engine::RenderBox {
 public:
  using GutterLabel = std::function<std::optional<std::string>(int lineNumber)>;

  RenderForgeEditor(ForgeController& controller, ForgeScrollController& scroll);
  ~RenderForgeEditor() override;

  void setController(ForgeController& controller);
  void setLook(ForgeEditorLook look);
  void setHighlighter(ForgeHighlighter* highlighter);
  void setGutterLabel(GutterLabel label);
  void setCaretVisible(bool visible);
  bool caretVisible() const { return caretVisible_; }

  const ForgeEditorLook& look() const { return look_; }
  double lineHeight() const { return look_.lineHeight; }
  double gutterWidth() const { return gutterWidth_; }
  /// The code-point offset under a point in local coordinates.
  int offsetForPoint(engine::Offset local);
  /// The caret rectangle at an offset, in local coordinates.
  engine::Rect caretRect(int offset);
  /// Scrolls the least needed so that the caret at `offset` shows, after the next
  /// layout (the edit that moved it may have changed the extent).
  void revealOffset(int offset);

  /// Layouts made afresh in the last paint; the rest came from the cache.
  int lastShapedLines() const { return lastShaped_; }
  /// Lines whose pictures the last paint recorded afresh; the rest were kept as drawn.
  int lastRecordedLines() const { return lastRecordedLines_; }
  std::size_t cachedLines() const { return cache_.size(); }

  void paint(engine::PaintingContext& context, engine::Offset offset) override;
  /// A caret blink or a key repaints the control alone, not what is around it.
  bool isRepaintBoundary() const override { return true; }
  void attach(engine::PipelineOwner& owner) override;
  void detach() override;

 protected:
  void performLayout() override;
  bool hitTestSelf(engine::Offset) override { return true; }

 private:
  struct Shaped;
  /// What one shown line is drawn from; its layer is kept while that stays the same.
  struct LinePicture {
    double x = 0;
    double y = 0;
    engine::Rect textClip{};
    engine::Rect gutterClip{};
    double selectionFrom = 0;
    double selectionTo = 0;
    int firstChunk = 0;
    std::vector<std::shared_ptr<const engine::TextLayout>> chunks;
    /// The gutter label in pieces drawn side by side (digits, or the whole label).
    std::vector<std::shared_ptr<const engine::TextLayout>> gutter;
    std::shared_ptr<engine::PictureLayer> layer;
    bool sameDrawing(const LinePicture& o) const {
      return x == o.x && y == o.y && textClip == o.textClip && gutterClip == o.gutterClip &&
             selectionFrom == o.selectionFrom && selectionTo == o.selectionTo && firstChunk == o.firstChunk &&
             chunks == o.chunks && gutter == o.gutter;
    }
  };
  std::shared_ptr<const Shaped> shapeLine(int line, int chunk);
  std::vector<std::shared_ptr<const engine::TextLayout>> gutterLabelOf(int line, int severity);
  std::shared_ptr<engine::PictureLayer> recordLine(const LinePicture& drawn) const;
  /// The chunk of a long line that holds a column (0 for short lines).
  int chunkOf(int line, int column) const;
  double chunkX(int chunk) const;
  double caretXInLine(int line, int column);
  void listen();
  void applyReveal(int offset);

  ForgeController* controller_;
  ForgeScrollController* scroll_;
  ForgeEditorLook look_;
  ForgeHighlighter* highlighter_ = nullptr;
  GutterLabel gutterLabel_;
  bool caretVisible_ = false;
  double gutterWidth_ = 0;
  double charAdvance_ = 8;
  int lastShaped_ = 0;
  int lastRecordedLines_ = 0;
  std::unordered_map<int, LinePicture> linePictures_;
  std::unordered_map<long long, std::shared_ptr<const Shaped>> cache_;
  std::unordered_map<int, std::vector<int>> tokensByLine_;
  struct GutterLabelLayout {
    std::string text;
    engine::Color color;
    std::shared_ptr<const engine::TextLayout> layout;
  };
  // Laid out gutter labels by line, kept like the lines' layouts.
  std::unordered_map<int, GutterLabelLayout> gutterCache_;
  // Line numbers are drawn from one layout per digit and colour, so a page scrolled into
  // view lays out no label.
  std::unordered_map<std::uint32_t, std::array<std::shared_ptr<const engine::TextLayout>, 10>> digitLayouts_;
  int tokensVersion_ = -1;
  std::optional<int> pendingReveal_;
  engine::Subscription controllerListening_;
  engine::Subscription scrollListening_;
};

/// Lines longer than this (minified files, data) are shaped in chunks; shorter ones whole,
/// so that characters wider than the font's digits (Hangul, emoji) never meet a chunk's
/// edge in ordinary code.
inline constexpr int kForgeLongLineColumns = 512;
/// Columns per chunk of a long line: small, so a key shapes little of it again.
inline constexpr int kForgeChunkColumns = 128;

}  // namespace tarvik
