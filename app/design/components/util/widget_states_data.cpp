#include "app/design/components/util/widget_states_data.hpp"

namespace tarvik::kit {

std::string WidgetStatesData::toString() const {
  std::string out = "WidgetStatesData(states: {";
  bool first = true;
  for (WidgetState state : states) {
    if (!first) out += ", ";
    first = false;
    out += platform::enumToString(state);
  }
  return out + "})";
}

}  // namespace tarvik::kit

std::size_t std::hash<tarvik::kit::WidgetStatesData>::operator()(const tarvik::kit::WidgetStatesData& data) const {
  std::size_t bits = 0;
  for (tarvik::kit::WidgetState state : data.states) bits |= std::size_t{1} << static_cast<int>(state);
  return std::hash<std::size_t>{}(bits);
}
