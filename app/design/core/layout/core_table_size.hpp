#pragma once

#include "platform/base/enum_names.hpp"
#include "platform/base/hash.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

namespace tarvik {

/// Exactly `value` logical pixels wide (or high).
struct CoreFixedTableSize {
  double value = 0;
  bool operator==(const CoreFixedTableSize&) const = default;
};
/// A share, in proportion to `flex`, of the extent left after fixed and intrinsic columns.
struct CoreFlexTableSize {
  double flex = 1.0;
  bool operator==(const CoreFlexTableSize&) const = default;
};
/// As wide as the widest cell's natural width.
struct CoreIntrinsicTableSize {
  bool operator==(const CoreIntrinsicTableSize&) const = default;
};

/// How a table column or row is sized. Sizes of different kinds are never equal.
using CoreTableSize = std::variant<CoreFixedTableSize, CoreFlexTableSize, CoreIntrinsicTableSize>;

/// A cell's natural (maximum intrinsic) width and the columns it covers.
struct CoreTableCellExtent {
  int column = 0;
  int columnSpan = 1;
  double naturalWidth = 0;
};

/// Column widths of a table.
struct CoreTableSizing {
  /// The size of `column`: the one in `sizes`, else flex 1.0.
  static CoreTableSize sizeOf(const std::map<int, CoreTableSize>& sizes, int column);

  /// Fixed columns get their value; intrinsic columns their widest cell, a spanning cell
  /// counting evenly towards each column it covers; flex columns share what is left of
  /// `availableWidth` (never below 0) in proportion to their flex.
  static std::vector<double> columnWidths(const std::map<int, CoreTableSize>& sizes,
                                          int columnCount, double availableWidth,
                                          std::span<const CoreTableCellExtent> cells);
};

/// `header`: column headings; `body`: data rows.
enum class CoreTableRowKind { body, header };

/// A callback compared by identity.
using CoreTableTapCallback = std::shared_ptr<const std::function<void()>>;

/// One cell over content of type T.
template <class T>
struct CoreTableCellData {
  T child;
  int columnSpan = 1;
  int rowSpan = 1;
  bool expandsChild = true;
  bool alignsEnd = false;
  bool clipsContent = false;
  bool announces = true;
  CoreTableTapCallback onTap{};  ///< a tap anywhere on the cell calls it

  bool operator==(const CoreTableCellData&) const = default;
};

/// One row: its cells in column order, its kind and whether it is selected (the selection
/// colour wins over hover and stripes).
template <class T>
struct CoreTableRowData {
  std::vector<CoreTableCellData<T>> cells;
  CoreTableRowKind kind = CoreTableRowKind::body;
  bool selected = false;

  bool operator==(const CoreTableRowData&) const = default;
};

}  // namespace tarvik

template <class T>
struct std::hash<tarvik::CoreTableCellData<T>> {
  std::size_t operator()(const tarvik::CoreTableCellData<T>& v) const {
    return tarvik::platform::hashOf(v.child, v.columnSpan, v.rowSpan, v.expandsChild, v.alignsEnd,
                                    v.clipsContent, v.announces, v.onTap);
  }
};

template <class T>
struct std::hash<tarvik::CoreTableRowData<T>> {
  std::size_t operator()(const tarvik::CoreTableRowData<T>& v) const {
    return tarvik::platform::hashOf(v.kind, v.selected, v.cells);
  }
};

template <>
struct tarvik::platform::EnumNames<tarvik::CoreTableRowKind> {
  static constexpr std::string_view type = "CoreTableRowKind";
  static constexpr std::array<std::string_view, 2> values{"body", "header"};
};
