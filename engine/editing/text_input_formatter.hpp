#pragma once

#include "engine/editing/text_editing_value.hpp"

#include <functional>

namespace tarvik::engine {

/// Turns a proposed new value into the value the field takes (a formatter may refuse or
/// trim an edit).
using TextInputFormatter = std::function<TextEditingValue(const TextEditingValue& oldValue, const TextEditingValue& newValue)>;

/// Keeps the text at most `maxLength` characters, also while an input method composes:
/// inserted text is cut to the room left, and an edit into a full text is refused.
TextEditingValue limitTextLength(const TextEditingValue& oldValue, const TextEditingValue& newValue, int maxLength);

inline TextInputFormatter lengthLimitingFormatter(int maxLength) {
  return [maxLength](const TextEditingValue& o, const TextEditingValue& n) { return limitTextLength(o, n, maxLength); };
}

}  // namespace tarvik::engine
