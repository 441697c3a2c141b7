#include "app/design/core/component/contracts/mockup/mockup_geometry.hpp"

#include "app/design/core/geometry/geometry_text.hpp"

#include <ostream>

namespace tarvik {

std::ostream& operator<<(std::ostream& out, const MockupRect& rect) {
  return out << "MockupRect(" << geometryNumberText(rect.left) << ", " << geometryNumberText(rect.top)
             << ", " << geometryNumberText(rect.width) << " \u00d7 " << geometryNumberText(rect.height)
             << ")";
}

std::ostream& operator<<(std::ostream& out, const MockupPoint& point) {
  return out << "MockupPoint(" << geometryNumberText(point.x) << ", " << geometryNumberText(point.y)
             << ")";
}

std::ostream& operator<<(std::ostream& out, const MockupCorners& c) {
  return out << "MockupCorners(bottomLeft: " << geometryNumberText(c.bottomLeft)
             << ", bottomRight: " << geometryNumberText(c.bottomRight)
             << ", topLeft: " << geometryNumberText(c.topLeft)
             << ", topRight: " << geometryNumberText(c.topRight) << ")";
}

}  // namespace tarvik
