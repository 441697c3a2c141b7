#include "app/views/diff_view.hpp"

#include "app/views/tarvik_fonts.hpp"

#include "app/design/components/theme/theme.hpp"
#include "app/design/components/util/core_to_toolkit.hpp"

#include "engine/scrolling/scrollable.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/gesture_detector.hpp"
#include "engine/widgets/media_query.hpp"
#include "engine/widgets/text.hpp"

#include <string>
#include <vector>

namespace tarvik::views {

namespace {

using engine::Color;
using engine::WidgetRef;

struct RowColors {
  Color added;
  Color removed;
  Color hunk;
  Color text;
  Color muted;
};

RowColors rowColors(engine::BuildContext& context) {
  const auto& scheme = kit::ThemeContext::colorScheme(context);
  auto value = [](const CoreColor& color) { return kit::CoreColorToToolkit::toValue(color); };
  return {.added = value(scheme.success()).withOpacity(0.12),
          .removed = value(scheme.error()).withOpacity(0.12),
          .hunk = value(scheme.surfaceContainer()),
          .text = value(scheme.onSurface()),
          .muted = value(scheme.onSurfaceVariant())};
}

engine::TextStyle baseStyle(Color color) {
  static const engine::TextStyle family = tarvikFontStyle(kTarvikD2Coding);
  engine::TextStyle style = family;
  style.color = color;
  style.fontSize = TarvikDiffViewMetrics::kBaseFontSize;
  return style;
}

engine::TextSpan lineSpan(const TarvikDiffLine& line, Color color, Color muted) {
  std::vector<TarvikDiffRun> runs = tarvikDiffDrawnRuns(line.text);
  if (runs.size() == 1 && !runs.front().escaped) {
    return engine::TextSpan{.text = std::move(runs.front().text), .style = baseStyle(color)};
  }
  engine::TextSpan span{.style = baseStyle(color)};
  span.children.reserve(runs.size());
  for (auto& run : runs) {
    engine::TextSpan child{.text = std::move(run.text)};
    if (run.escaped) child.style.color = muted;
    span.children.push_back(std::move(child));
  }
  return span;
}

WidgetRef diffRow(const TarvikDiffLine& line, int index, const RowColors& colors, double textScale,
                  const TarvikDiffViewMetrics& metrics) {
  std::optional<Color> background;
  Color textColor = colors.text;
  switch (line.kind) {
    case TarvikDiffLineKind::added: background = colors.added; break;
    case TarvikDiffLineKind::removed: background = colors.removed; break;
    case TarvikDiffLineKind::context: break;
    case TarvikDiffLineKind::hunkHeader:
      background = colors.hunk;
      textColor = colors.muted;
      break;
    case TarvikDiffLineKind::fileHeader:
    case TarvikDiffLineKind::meta: textColor = colors.muted; break;
  }
  WidgetRef gutter = engine::SizedBox(
      {.width = metrics.gutterWidth(),
       .child = engine::RichText({.text = engine::TextSpan{.text = tarvikDiffGutterText(line),
                                                           .style = baseStyle(colors.muted)},
                                  .textAlign = engine::TextAlign::right,
                                  .softWrap = false,
                                  .textScaleFactor = textScale,
                                  .maxLines = 1})});
  WidgetRef content = engine::RichText({.text = lineSpan(line, textColor, colors.muted),
                                        .softWrap = false,
                                        .overflow = engine::TextOverflow::visible,
                                        .textScaleFactor = textScale,
                                        .maxLines = 1});
  WidgetRef row = engine::Row({.children = {std::move(gutter), engine::SizedBox({.width = TarvikDiffViewMetrics::kGap}),
                                            std::move(content)}});
  const engine::Key key = engine::ValueKey("tarvik.diff.line." + std::to_string(index));
  if (background) return engine::ColoredBox({.key = key, .color = *background, .child = std::move(row)});
  return engine::KeyedSubtree({.key = key, .child = std::move(row)});
}

}  // namespace

std::string tarvikDiffGutterText(const TarvikDiffLine& line) {
  std::string out;
  if (line.newLine) {
    out = std::to_string(*line.newLine);
  } else if (line.oldLine) {
    out = std::to_string(*line.oldLine);
  }
  out += line.marker();
  return out;
}

WidgetRef TarvikDiffView::build(engine::BuildContext& context) const {
  const double textScale = engine::MediaQuery::textScaleFactorOf(context);
  const TarvikDiffViewMetrics metrics(textScale);
  const RowColors colors = rowColors(context);
  std::shared_ptr<const TarvikDiffDocument> document =
      props.document ? props.document : TarvikDiffDocument::parse("");
  const auto count = static_cast<int>(document->lines().size());

  WidgetRef list = engine::ListView(
      {.controller = props.verticalController,
       .itemExtent = metrics.rowHeight(),
       .itemCount = count,
       .itemBuilder = [document, colors, textScale, metrics](engine::BuildContext&, int index) {
         return diffRow(document->lines()[static_cast<std::size_t>(index)], index, colors, textScale, metrics);
       }});
  // Rows take taps so that a tap on the diff does not reach what lies behind it.
  WidgetRef content = engine::GestureDetector(
      {.onTap = [] {},
       .child = engine::SizedBox({.width = metrics.contentWidth(document->maxLineLength()), .child = std::move(list)})});
  return engine::Directionality(
      {.textDirection = engine::TextDirection::ltr,
       .child = engine::SingleChildScrollView({.key = engine::ValueKey("tarvik.diff.hscroll"),
                                               .scrollDirection = engine::Axis::horizontal,
                                               .controller = props.horizontalController,
                                               .child = std::move(content)})});
}

}  // namespace tarvik::views
