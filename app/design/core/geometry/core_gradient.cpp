#include "app/design/core/geometry/core_gradient.hpp"

#include "platform/base/hash.hpp"

std::size_t std::hash<tarvik::CoreGradient>::operator()(const tarvik::CoreGradient& v) const {
  return tarvik::platform::hashOf(v.type, v.colors, v.stops, v.begin, v.end);
}
