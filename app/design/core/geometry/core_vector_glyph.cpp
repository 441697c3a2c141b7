#include "app/design/core/geometry/core_vector_glyph.hpp"

#include "platform/base/hash.hpp"

std::size_t std::hash<tarvik::CoreVectorGlyph>::operator()(const tarvik::CoreVectorGlyph& v) const {
  return tarvik::platform::hashOf(v.path, v.viewBoxWidth, v.viewBoxHeight, v.fillRule);
}
