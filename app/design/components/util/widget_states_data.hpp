#pragma once

#include "platform/base/enum_names.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

namespace tarvik::kit {

/// An interaction state of a component.
enum class WidgetState { hovered, focused, pressed, dragged, selected, scrolledUnder, disabled, error };

/// The interaction states a component tells its descendants, published with
/// `DataScope<WidgetStatesData>` (the menu bar marks the trigger of its open menu
/// {selected}). Equal when both hold the same states.
struct WidgetStatesData {
  std::set<WidgetState> states{};

  /// "WidgetStatesData(states: {WidgetState.hovered, WidgetState.focused})".
  std::string toString() const;
  bool operator==(const WidgetStatesData&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const WidgetStatesData& data) { return out << data.toString(); }

}  // namespace tarvik::kit

template <>
struct tarvik::platform::EnumNames<tarvik::kit::WidgetState> {
  static constexpr std::string_view type = "WidgetState";
  static constexpr std::array<std::string_view, 8> values{"hovered",  "focused",       "pressed",  "dragged",
                                                          "selected", "scrolledUnder", "disabled", "error"};
};

template <>
struct std::hash<tarvik::kit::WidgetStatesData> {
  std::size_t operator()(const tarvik::kit::WidgetStatesData& data) const;
};
