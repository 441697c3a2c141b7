#pragma once

// Folding a component's style layers into one record, and finding a size's default row.

#include "app/design/core/styles/core_component_size.hpp"
#include "app/design/core/styles/core_style_merge.hpp"

#include "platform/base/errors.hpp"

#include <initializer_list>
#include <map>
#include <optional>
#include <span>

namespace tarvik {

/// A default table keyed by component size; a table need not have a row for every size.
template <class Row>
using CoreSizeTable = std::map<CoreComponentSize, Row>;

/// `defaults` with each present layer merged over it in list order, so later layers win;
/// absent layers are skipped, and with none present the defaults come back unchanged.
template <CoreStyle T>
T resolveStyleChain(T defaults, std::span<const std::optional<T>> layers) {
  for (const auto& layer : layers) {
    if (layer) defaults = defaults.merge(layer);
  }
  return defaults;
}

template <CoreStyle T>
T resolveStyleChain(T defaults, std::initializer_list<std::optional<T>> layers) {
  return resolveStyleChain(std::move(defaults),
                           std::span<const std::optional<T>>(layers.begin(), layers.size()));
}

/// The row for `size`; else the nearest smaller size's row; else the smallest size that has
/// a row. Throws `StateError` for an empty table.
template <class Row>
const Row& resolveSizeRow(const CoreSizeTable<Row>& table, CoreComponentSize size) {
  if (const auto at = table.find(size); at != table.end()) return at->second;
  for (int i = static_cast<int>(size) - 1; i >= 0; --i) {
    if (const auto at = table.find(static_cast<CoreComponentSize>(i)); at != table.end()) {
      return at->second;
    }
  }
  // The map is ordered by size, so its first row is the smallest size present.
  if (!table.empty()) return table.begin()->second;
  throw platform::StateError("size table has no entry for any CoreComponentSize");
}

/// The row is returned by reference, so the table must outlive it.
template <class Row>
const Row& resolveSizeRow(CoreSizeTable<Row>&& table, CoreComponentSize size) = delete;

}  // namespace tarvik
