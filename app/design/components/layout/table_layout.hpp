#pragma once

#include "app/design/core/layout/core_table_size.hpp"

#include "engine/rendering/render_box.hpp"
#include "engine/widgets/framework.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tarvik::engine {
class ClipRectLayer;
}

namespace tarvik::kit {

/// Where a cell sits in a table layout. A child without both `column` and `row` takes no
/// part in sizing, layout or hit testing; absent spans read as 1.
struct TableLayoutParentData : engine::BoxParentData {
  std::optional<int> column{};
  std::optional<int> row{};
  std::optional<int> columnSpan{};
  std::optional<int> rowSpan{};
};

/// The track sizes of one table layout pass.
struct TableLayoutResult {
  std::vector<double> columnWidths{};
  std::vector<double> rowHeights{};

  double width() const;
  double height() const;
  engine::Size size() const { return {width(), height()}; }
};

/// Places cells on a grid whose column widths and row heights are fixed, flexible or
/// intrinsic. Fixed tracks take their value; intrinsic tracks their widest (highest) cell,
/// capped at what the fixed tracks leave; flexible tracks share the rest equally. Under an
/// unbounded width flexible columns are 0 wide. Every cell is laid out tightly in its cell
/// rectangle; earlier cells paint above later ones and take the hit where they overlap.
class RenderTableLayoutBox final : public engine::RenderBoxWithChildren {
 public:
  using TrackSize = std::function<CoreTableSize(int index)>;
  /// Measures one child along the axis being sized, given the extent across it.
  using Measure = std::function<double(engine::RenderBox& child, double crossExtent)>;

  RenderTableLayoutBox(TrackSize columnWidth, TrackSize rowHeight, engine::Clip clip);
  ~RenderTableLayoutBox() override;

  /// The track functions cannot be compared, so new ones always ask for a new layout.
  void setTrackSizes(TrackSize columnWidth, TrackSize rowHeight);
  void setClip(engine::Clip clip);
  engine::Clip clip() const { return clip_; }

  /// The track sizes under `constraints`. Without `measure` children are measured by their
  /// maximum intrinsic sizes and flexible tracks share the free space; with one, the axis
  /// `measureWidths` names is measured by it and flexible tracks end at their measured size.
  TableLayoutResult computeTableSize(const engine::BoxConstraints& constraints, const Measure& measure = {},
                                     bool measureWidths = true);

  void setupParentData(engine::RenderObject& child) override;
  void paint(engine::PaintingContext& context, engine::Offset offset) override;

 protected:
  void performLayout() override;
  engine::Size computeDryLayout(const engine::BoxConstraints& constraints) override;
  double computeMinIntrinsicWidth(double height) override;
  double computeMaxIntrinsicWidth(double height) override;
  double computeMinIntrinsicHeight(double width) override;
  double computeMaxIntrinsicHeight(double width) override;
  bool hitTestChildren(engine::BoxHitTestResult& result, engine::Offset position) override;

 private:
  void paintCells(engine::PaintingContext& context, engine::Offset offset);

  TrackSize columnWidth_;
  TrackSize rowHeight_;
  engine::Clip clip_;
  std::shared_ptr<engine::ClipRectLayer> clipLayer_;
};

/// The grid of a table: `children` are cells wrapped in `TableLayoutCell`.
class TableLayoutWidget final : public engine::MultiChildRenderObjectWidget {
 public:
  struct Props {
    engine::Key key{};
    RenderTableLayoutBox::TrackSize columnWidth{};  ///< none: every column flexible
    RenderTableLayoutBox::TrackSize rowHeight{};    ///< none: every row intrinsic
    engine::Clip clipBehavior = engine::Clip::hardEdge;
    engine::WidgetList children{};
  };
  explicit TableLayoutWidget(Props p) : MultiChildRenderObjectWidget(p.key), props(std::move(p)) {}
  const engine::WidgetList& children() const override { return props.children; }
  std::unique_ptr<engine::RenderObject> createRenderObject(engine::BuildContext& context) const override;
  void updateRenderObject(engine::BuildContext& context, engine::RenderObject& renderObject) const override;
  Props props;

 private:
  RenderTableLayoutBox::TrackSize columnWidth() const;
  RenderTableLayoutBox::TrackSize rowHeight() const;
};

/// Puts its child at `column`, `row` of the enclosing `TableLayoutWidget`.
class TableLayoutCell final : public engine::ParentDataWidget {
 public:
  struct Props {
    engine::Key key{};
    int column = 0;
    int row = 0;
    int columnSpan = 1;
    int rowSpan = 1;
    engine::WidgetRef child{};
  };
  explicit TableLayoutCell(Props p) : ParentDataWidget(p.key), props(std::move(p)) {}
  const engine::WidgetRef& child() const override { return props.child; }
  void applyParentData(engine::RenderObject& renderObject) const override;
  Props props;
};

}  // namespace tarvik::kit
