#include "app/design/components/layout/table_layout.hpp"

#include "engine/rendering/layer.hpp"
#include "engine/rendering/render_object.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace tarvik::kit {

namespace table_layout_detail {

using engine::BoxConstraints;
using engine::kInfinity;
using engine::RenderBox;

bool isFlex(const CoreTableSize& s) { return std::holds_alternative<CoreFlexTableSize>(s); }
bool isIntrinsic(const CoreTableSize& s) { return std::holds_alternative<CoreIntrinsicTableSize>(s); }

/// A placed child with its first track and span on one axis.
struct Placed {
  RenderBox* child;
  int column;
  int row;
  int columnSpan;
  int rowSpan;
};

std::vector<Placed> placedChildren(const std::vector<std::unique_ptr<RenderBox>>& children) {
  std::vector<Placed> out;
  out.reserve(children.size());
  for (const auto& child : children) {
    const auto* pd = dynamic_cast<const TableLayoutParentData*>(child->parentData());
    if (!pd || !pd->column || !pd->row) continue;
    out.push_back({child.get(), *pd->column, *pd->row, std::max(1, pd->columnSpan.value_or(1)),
                   std::max(1, pd->rowSpan.value_or(1))});
  }
  return out;
}

/// The sizes of one axis' tracks while they are computed; an absent track counts as 0.
struct Tracks {
  std::map<int, double> sizes;
  std::vector<int> flexible;
  bool hasFlexible = false;
  double left = kInfinity;  ///< what fixed tracks leave

  double at(int i) const {
    const auto it = sizes.find(i);
    return it == sizes.end() ? 0 : it->second;
  }
  double sum(int first, int span) const {
    double total = 0;
    for (int i = first; i < first + span; ++i) total += at(i);
    return total;
  }
  void spread(int first, int span, double extent) {
    const double share = extent / span;
    for (int i = first; i < first + span; ++i) sizes[i] = std::max(at(i), share);
  }
};

/// Fixed and flexible tracks: fixed ones take their value, flexible ones are counted when
/// `countFlexible` says so.
Tracks fixedTracks(int count, const RenderTableLayoutBox::TrackSize& sizeOf, double max, bool countFlexible) {
  Tracks t;
  double fixedTotal = 0;
  const bool bounded = std::isfinite(max);
  for (int i = 0; i < count; ++i) {
    const CoreTableSize s = sizeOf(i);
    if (const auto* fixed = std::get_if<CoreFixedTableSize>(&s)) {
      t.sizes[i] = std::max(0.0, fixed->value);
      fixedTotal += fixed->value;
    } else if (isFlex(s) && bounded && countFlexible) {
      t.flexible.push_back(i);
      t.hasFlexible = true;
    }
  }
  t.left = bounded ? max - fixedTotal : kInfinity;
  return t;
}

void shareFlexible(Tracks& t, double max) {
  if (!t.hasFlexible) return;
  double used = 0;
  for (const auto& [i, v] : t.sizes) used += v;
  const double free = std::isfinite(max) ? max - used : kInfinity;
  const double share = !t.flexible.empty() && free > 0 ? free / static_cast<double>(t.flexible.size()) : 0;
  for (int i : t.flexible) t.sizes[i] = share;
}

std::vector<double> listOf(const Tracks& t, int count) {
  std::vector<double> out(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out[static_cast<std::size_t>(i)] = t.at(i);
  return out;
}

double sumOf(const std::vector<double>& v, std::size_t first, std::size_t count) {
  double total = 0;
  for (std::size_t i = first; i < std::min(v.size(), first + count); ++i) total += v[i];
  return total;
}

CoreTableSize flexibleTrack(int) { return CoreFlexTableSize{}; }
CoreTableSize intrinsicTrack(int) { return CoreIntrinsicTableSize{}; }

}  // namespace table_layout_detail

using namespace table_layout_detail;

double TableLayoutResult::width() const { return std::accumulate(columnWidths.begin(), columnWidths.end(), 0.0); }
double TableLayoutResult::height() const { return std::accumulate(rowHeights.begin(), rowHeights.end(), 0.0); }

RenderTableLayoutBox::RenderTableLayoutBox(TrackSize columnWidth, TrackSize rowHeight, engine::Clip clip)
    : columnWidth_(std::move(columnWidth)), rowHeight_(std::move(rowHeight)), clip_(clip) {}

RenderTableLayoutBox::~RenderTableLayoutBox() = default;

void RenderTableLayoutBox::setTrackSizes(TrackSize columnWidth, TrackSize rowHeight) {
  columnWidth_ = std::move(columnWidth);
  rowHeight_ = std::move(rowHeight);
  markNeedsLayout();
}

void RenderTableLayoutBox::setClip(engine::Clip clip) {
  if (clip == clip_) return;
  clip_ = clip;
  markNeedsPaint();
}

void RenderTableLayoutBox::setupParentData(engine::RenderObject& child) {
  if (!dynamic_cast<TableLayoutParentData*>(child.parentData())) {
    child.setParentData(std::make_unique<TableLayoutParentData>());
  }
}

TableLayoutResult RenderTableLayoutBox::computeTableSize(const BoxConstraints& constraints, const Measure& measure,
                                                         bool measureWidths) {
  const std::vector<Placed> placed = placedChildren(children_);
  int lastColumn = 0;
  int lastRow = 0;
  for (const Placed& p : placed) {
    lastColumn = std::max(lastColumn, p.column + p.columnSpan - 1);
    lastRow = std::max(lastRow, p.row + p.rowSpan - 1);
  }
  const int columns = lastColumn + 1;
  const int rows = lastRow + 1;
  const bool measured = static_cast<bool>(measure);

  Tracks widths = fixedTracks(columns, columnWidth_, constraints.maxWidth, true);
  Tracks heights = fixedTracks(rows, rowHeight_, constraints.maxHeight, !measured);

  // Widths: from the last child to the first, at the height of a fixed first row, else at
  // the height fixed rows leave.
  for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
    const CoreTableSize kind = columnWidth_(it->column);
    if (!isIntrinsic(kind) && !(isFlex(kind) && measured)) continue;
    const auto fixedRow = heights.sizes.find(it->row);
    const double atHeight = fixedRow != heights.sizes.end() ? fixedRow->second : heights.left;
    const double natural = measured && measureWidths ? measure(*it->child, atHeight)
                                                     : it->child->getMaxIntrinsicWidth(atHeight);
    widths.spread(it->column, it->columnSpan, std::min(natural, widths.left));
  }
  if (!measured) shareFlexible(widths, constraints.maxWidth);

  for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
    const CoreTableSize kind = rowHeight_(it->row);
    if (!isIntrinsic(kind) && !(isFlex(kind) && measured)) continue;
    double atWidth = widths.sum(it->column, it->columnSpan);
    if (!(atWidth > 0)) atWidth = widths.left;
    const double natural = measured && !measureWidths ? measure(*it->child, atWidth)
                                                      : it->child->getMaxIntrinsicHeight(atWidth);
    heights.spread(it->row, it->rowSpan, std::min(natural, heights.left));
  }
  if (!measured) shareFlexible(heights, constraints.maxHeight);

  return {listOf(widths, columns), listOf(heights, rows)};
}

engine::Size RenderTableLayoutBox::computeDryLayout(const BoxConstraints& constraints) {
  return constraints.constrain(computeTableSize(constraints).size());
}

void RenderTableLayoutBox::performLayout() {
  const BoxConstraints& c = constraints();
  const TableLayoutResult result = computeTableSize(c);
  setSize(c.constrain(result.size()));
  for (const auto& child : children_) {
    auto& pd = child->parentDataAs<TableLayoutParentData>();
    if (!pd.column || !pd.row) continue;
    const auto column = static_cast<std::size_t>(*pd.column);
    const auto row = static_cast<std::size_t>(*pd.row);
    const double width = sumOf(result.columnWidths, column, static_cast<std::size_t>(std::max(1, pd.columnSpan.value_or(1))));
    const double height = sumOf(result.rowHeights, row, static_cast<std::size_t>(std::max(1, pd.rowSpan.value_or(1))));
    child->layout(BoxConstraints::tight({width, height}));
    pd.offset = {sumOf(result.columnWidths, 0, column), sumOf(result.rowHeights, 0, row)};
  }
}

double RenderTableLayoutBox::computeMinIntrinsicWidth(double height) {
  return computeTableSize({0, kInfinity, 0, height},
                          [](RenderBox& child, double h) { return child.getMinIntrinsicWidth(h); })
      .width();
}

double RenderTableLayoutBox::computeMaxIntrinsicWidth(double height) {
  return computeTableSize({0, kInfinity, 0, height},
                          [](RenderBox& child, double h) { return child.getMaxIntrinsicWidth(h); })
      .width();
}

double RenderTableLayoutBox::computeMinIntrinsicHeight(double width) {
  return computeTableSize({0, width, 0, kInfinity},
                          [](RenderBox& child, double w) { return child.getMinIntrinsicHeight(w); }, false)
      .height();
}

double RenderTableLayoutBox::computeMaxIntrinsicHeight(double width) {
  return computeTableSize({0, width, 0, kInfinity},
                          [](RenderBox& child, double w) { return child.getMaxIntrinsicHeight(w); }, false)
      .height();
}

bool RenderTableLayoutBox::hitTestChildren(engine::BoxHitTestResult& result, engine::Offset position) {
  // The earliest cell lies on top, so it is asked first.
  for (const auto& child : children_) {
    const auto* pd = dynamic_cast<const TableLayoutParentData*>(child->parentData());
    if (!pd || !pd->column || !pd->row) continue;
    if (result.addWithPaintOffset(pd->offset, position,
                                  [&](engine::BoxHitTestResult& r, engine::Offset p) { return child->hitTest(r, p); })) {
      return true;
    }
  }
  return false;
}

void RenderTableLayoutBox::paintCells(engine::PaintingContext& context, engine::Offset offset) {
  for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
    context.paintChild(**it, offset + (*it)->boxParentData().offset);
  }
}

void RenderTableLayoutBox::paint(engine::PaintingContext& context, engine::Offset offset) {
  if (clip_ == engine::Clip::none) {
    clipLayer_.reset();
    paintCells(context, offset);
    return;
  }
  clipLayer_ = context.pushClipRect(
      needsCompositing(), offset, engine::Rect::fromLTWH(0, 0, size().width, size().height),
      [this](engine::PaintingContext& c, engine::Offset o) { paintCells(c, o); }, clip_, clipLayer_);
}

RenderTableLayoutBox::TrackSize TableLayoutWidget::columnWidth() const {
  return props.columnWidth ? props.columnWidth : RenderTableLayoutBox::TrackSize(flexibleTrack);
}

RenderTableLayoutBox::TrackSize TableLayoutWidget::rowHeight() const {
  return props.rowHeight ? props.rowHeight : RenderTableLayoutBox::TrackSize(intrinsicTrack);
}

std::unique_ptr<engine::RenderObject> TableLayoutWidget::createRenderObject(engine::BuildContext&) const {
  return std::make_unique<RenderTableLayoutBox>(columnWidth(), rowHeight(), props.clipBehavior);
}

void TableLayoutWidget::updateRenderObject(engine::BuildContext&, engine::RenderObject& renderObject) const {
  auto& box = static_cast<RenderTableLayoutBox&>(renderObject);
  box.setTrackSizes(columnWidth(), rowHeight());
  box.setClip(props.clipBehavior);
}

void TableLayoutCell::applyParentData(engine::RenderObject& renderObject) const {
  auto* pd = dynamic_cast<TableLayoutParentData*>(renderObject.parentData());
  if (!pd) return;
  if (pd->column == props.column && pd->row == props.row && pd->columnSpan == props.columnSpan &&
      pd->rowSpan == props.rowSpan) {
    return;
  }
  pd->column = props.column;
  pd->row = props.row;
  pd->columnSpan = props.columnSpan;
  pd->rowSpan = props.rowSpan;
  if (renderObject.parent()) renderObject.parent()->markNeedsLayout();
}

}  // namespace tarvik::kit
