#pragma once

#include "app/design/components/components/infra/surface_resolvers.hpp"
#include "app/design/core/geometry/core_layout_enums.hpp"
#include "app/design/core/layout/core_table_size.hpp"
#include "app/design/core/styles/core_table_style.hpp"

#include "engine/painting/color.hpp"
#include "engine/painting/decoration.hpp"
#include "engine/painting/edge_insets.hpp"
#include "engine/painting/text_style.hpp"
#include "engine/widgets/framework.hpp"

#include <map>
#include <optional>
#include <vector>

namespace tarvik::kit {

/// A table's look, resolved once per build.
struct ResolvedTable {
  std::optional<engine::Color> background{};
  std::optional<double> blurRadius{};
  std::optional<double> saturation{};
  std::optional<double> backdropBrightness{};
  std::optional<ResolvedSurfaceSheen> sheen{};
  engine::Color borderColor{};
  double dividerWidth = 1;
  double borderWidth = 0;
  engine::BorderRadius radius{};
  engine::EdgeInsets headerPadding{};
  engine::EdgeInsets cellPadding{};
  engine::Color secondKindColor{};
  engine::Color laterKindColor{};
  engine::Color hoverColor{};
  engine::Color selectedColor{};
  engine::TextStyle headerTextStyle{};
  engine::TextStyle cellTextStyle{};
  engine::Color headerTextColor{};
  engine::Color cellTextColor{};
  std::vector<engine::BoxShadow> shadows{};
};

/// Resolves a table at `context`: `style` over the kit's values (no fill, transparent
/// header rows, "outline-variant" dividers of 1, no frame border, radius 8).
ResolvedTable resolveTable(engine::BuildContext& context, const std::optional<CoreTableStyle>& style);

/// Rows of cells on a grid inside a rounded frame. Every cell paints its own background and
/// the divider under it (none under the last row); the whole row under the mouse is
/// highlighted, and a selected row keeps its selection colour. A row with fewer cells than
/// the widest one leaves the rest of its line empty.
class Table final : public engine::StatefulWidget {
 public:
  using Row = CoreTableRowData<engine::WidgetRef>;
  struct Props {
    engine::Key key{};
    std::vector<Row> rows{};
    CoreTableSize defaultColumnWidth = CoreFlexTableSize{};
    CoreTableSize defaultRowHeight = CoreIntrinsicTableSize{};
    std::map<int, CoreTableSize> columnWidths{};
    std::map<int, CoreTableSize> rowHeights{};
    CoreClipMode clip = CoreClipMode::hardEdge;
    std::optional<CoreTableStyle> style{};
  };
  explicit Table(Props p) : StatefulWidget(p.key), props(std::move(p)) {}
  std::unique_ptr<engine::StateBase> createState() const override;
  Props props;
};

}  // namespace tarvik::kit
