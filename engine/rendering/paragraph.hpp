#pragma once

#include "engine/painting/text_layout.hpp"
#include "engine/rendering/render_box.hpp"

#include <memory>
#include <optional>

namespace tarvik::engine {

/// A box showing a paragraph of styled text. The laid-out text is kept until the text,
/// its settings or the width change.
class RenderParagraph : public RenderBox {
 public:
  SemanticsPart semanticsPart() const override { return SemanticsPart::paragraph; }
  struct Config {
    TextSpan text{};
    TextAlign textAlign = TextAlign::start;
    TextDirection textDirection = TextDirection::ltr;
    bool softWrap = true;
    TextOverflow overflow = TextOverflow::clip;
    double textScaleFactor = 1.0;
    int maxLines = 0;
    bool operator==(const Config&) const = default;
  };
  RenderParagraph() = default;
  explicit RenderParagraph(Config config) : config_(std::move(config)) {}
  const Config& config() const { return config_; }
  void setConfig(const Config& c);
  /// The layout from the last layout pass.
  const std::shared_ptr<const TextLayout>& textLayout() const { return layout_; }
  void paint(PaintingContext& context, Offset offset) override;
  bool didExceedMaxLines() const { return layout_ && layout_->didExceedMaxLines(); }
  /// Caret and hit-test helpers in local coordinates (UTF-8 byte offsets).
  TextPosition getPositionForOffset(Offset local) const;
  Rect getCaretRect(TextPosition position) const;

 protected:
  double computeMinIntrinsicWidth(double h) override;
  double computeMaxIntrinsicWidth(double h) override;
  double computeMinIntrinsicHeight(double w) override;
  double computeMaxIntrinsicHeight(double w) override;
  Size computeDryLayout(const BoxConstraints& c) override;
  std::optional<double> computeDistanceToActualBaseline(TextBaseline b) override;
  std::optional<double> computeDryBaseline(const BoxConstraints& c, TextBaseline b) override;
  void performLayout() override;
  bool hitTestSelf(Offset) override { return true; }
  bool clearCachedLayoutData() override;

 private:
  /// The text laid out for a measurement (intrinsic height, dry layout), kept for the
  /// layout pass that usually follows at the same widths.
  struct Measured {
    double minWidth = 0;
    double maxWidth = 0;
    std::shared_ptr<const TextLayout> layout;
  };
  ParagraphStyle paragraphStyle() const;
  std::shared_ptr<const TextLayout> layoutFor(double minWidth, double maxWidth) const;
  std::shared_ptr<const TextLayout> measure(double minWidth, double maxWidth);
  Config config_;
  std::shared_ptr<const TextLayout> layout_;
  std::optional<Measured> measured_;
  bool needsClip_ = false;
};

}  // namespace tarvik::engine
