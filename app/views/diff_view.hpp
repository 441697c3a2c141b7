#pragma once

#include "app/views/diff_document.hpp"

#include "engine/widgets/framework.hpp"

#include <memory>

namespace tarvik::engine {
class ScrollController;
}

namespace tarvik::views {

/// Lays out the rows of a diff view for a text scale: every row has the same height and
/// the width comes from the document's longest drawn line, so nothing is measured.
struct TarvikDiffViewMetrics {
  static constexpr double kBaseFontSize = 13;
  static constexpr double kGap = 8;

  explicit TarvikDiffViewMetrics(double textScale) : fontSize(kBaseFontSize * textScale) {}
  double fontSize;
  double gutterWidth() const { return 48 * fontSize / kBaseFontSize; }
  double rowHeight() const { return 1.45 * fontSize; }
  double contentWidth(std::size_t maxLineLength) const {
    return gutterWidth() + kGap + static_cast<double>(maxLineLength) * 0.5 * fontSize;
  }
};

/// The gutter text of a line: its new number, else its old number, then its marker.
std::string tarvikDiffGutterText(const TarvikDiffLine& line);

/// A diff document as a monospace list with a gutter of line numbers and change marks.
/// Only the rows in view are built; the whole content scrolls sideways as one. Row i is
/// keyed "tarvik.diff.line.<i>". Invisible and direction-changing characters show as
/// escapes in the muted colour.
class TarvikDiffView final : public engine::StatelessWidget {
 public:
  struct Props {
    engine::Key key{};
    std::shared_ptr<const TarvikDiffDocument> document;
    /// Optional controllers of the two scroll directions.
    engine::ScrollController* horizontalController = nullptr;
    engine::ScrollController* verticalController = nullptr;
  };
  explicit TarvikDiffView(Props p) : engine::StatelessWidget(p.key), props(std::move(p)) {}
  engine::WidgetRef build(engine::BuildContext& context) const override;
  Props props;
};

}  // namespace tarvik::views
