#include "engine/services/pointer_event.hpp"

namespace tarvik::engine {

PointerEvent PointerEvent::transformed(const std::optional<Matrix4>& toLocal) const {
  PointerEvent e = *this;
  e.transform = toLocal;
  if (!toLocal || toLocal->isIdentity()) {
    e.localPosition = position;
    e.localDelta = delta;
    return e;
  }
  e.localPosition = toLocal->transformPoint(position);
  // A delta is the difference of two mapped points, which also holds for projective maps.
  e.localDelta = toLocal->transformPoint(position) - toLocal->transformPoint(position - delta);
  return e;
}

}  // namespace tarvik::engine
