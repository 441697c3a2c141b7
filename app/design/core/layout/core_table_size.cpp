#include "app/design/core/layout/core_table_size.hpp"

#include "platform/base/overloaded.hpp"

#include <algorithm>

namespace tarvik {

CoreTableSize CoreTableSizing::sizeOf(const std::map<int, CoreTableSize>& sizes, int column) {
  const auto at = sizes.find(column);
  return at != sizes.end() ? at->second : CoreTableSize(CoreFlexTableSize{1.0});
}

std::vector<double> CoreTableSizing::columnWidths(const std::map<int, CoreTableSize>& sizes,
                                                  int columnCount, double availableWidth,
                                                  std::span<const CoreTableCellExtent> cells) {
  const auto n = static_cast<std::size_t>(std::max(columnCount, 0));
  std::vector<double> widths(n, 0.0);
  std::vector<double> intrinsic(n, 0.0);
  for (const CoreTableCellExtent& cell : cells) {
    const int span = std::max(cell.columnSpan, 1);
    for (int c = cell.column; c < cell.column + span; ++c) {
      if (c < 0 || c >= columnCount) continue;
      intrinsic[static_cast<std::size_t>(c)] =
          std::max(intrinsic[static_cast<std::size_t>(c)], cell.naturalWidth / span);
    }
  }
  double used = 0;
  double totalFlex = 0;
  for (std::size_t c = 0; c < n; ++c) {
    std::visit(platform::Overloaded{
                   [&](const CoreFixedTableSize& fixed) { widths[c] = fixed.value; },
                   [&](const CoreIntrinsicTableSize&) { widths[c] = intrinsic[c]; },
                   [&](const CoreFlexTableSize& flex) { totalFlex += std::max(flex.flex, 0.0); },
               },
               sizeOf(sizes, static_cast<int>(c)));
    used += widths[c];
  }
  const double left = std::max(availableWidth - used, 0.0);
  for (std::size_t c = 0; c < n; ++c) {
    const CoreTableSize size = sizeOf(sizes, static_cast<int>(c));
    const auto* flex = std::get_if<CoreFlexTableSize>(&size);
    if (flex && totalFlex > 0) widths[c] = left * std::max(flex->flex, 0.0) / totalFlex;
  }
  return widths;
}

}  // namespace tarvik
