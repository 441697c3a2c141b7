#pragma once

// Field rules shared by the style records' `merge`: the later layer's set fields win, and
// nested style records merge field by field.

#include <optional>

namespace tarvik {

/// `other` when it is set, else `mine`: the rule for colours, numbers, durations,
/// enumeration values, flags, radii, insets, state layers and whole shadow lists.
template <class T>
std::optional<T> laterWins(const std::optional<T>& mine, const std::optional<T>& other) {
  return other ? other : mine;
}

/// The rule for a nested style record: the one that is set, or both merged with `other`
/// winning field by field.
template <class T>
std::optional<T> mergeNested(const std::optional<T>& mine, const std::optional<T>& other) {
  if (!mine) return other;
  if (!other) return mine;
  return mine->merge(*other);
}

}  // namespace tarvik
