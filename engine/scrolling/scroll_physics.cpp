#include "engine/scrolling/scroll_physics.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::engine {

double ClampingScrollPhysics::applyBoundaryConditions(const ScrollMetrics& m, double value) const {
  if (value < m.pixels && m.pixels <= m.minScrollExtent) return value - m.pixels;  // already at the start
  if (m.maxScrollExtent <= m.pixels && m.pixels < value) return value - m.pixels;  // already at the end
  if (value < m.minScrollExtent && m.minScrollExtent < m.pixels) return value - m.minScrollExtent;
  if (m.pixels < m.maxScrollExtent && m.maxScrollExtent < value) return value - m.maxScrollExtent;
  return 0;
}

std::unique_ptr<Simulation> ClampingScrollPhysics::createBallisticSimulation(const ScrollMetrics& m,
                                                                             double velocity) const {
  if (m.outOfRange()) {
    const double end = std::clamp(m.pixels, m.minScrollExtent, m.maxScrollExtent);
    return std::make_unique<SpringSimulation>(SpringDescription::withDampingRatio(0.5, 100, 1.1), m.pixels, end,
                                              std::min(0.0, velocity));
  }
  if (std::abs(velocity) < 50) return nullptr;
  if (velocity > 0 && m.pixels >= m.maxScrollExtent) return nullptr;
  if (velocity < 0 && m.pixels <= m.minScrollExtent) return nullptr;
  return std::make_unique<FrictionSimulation>(0.135, m.pixels, velocity, m.minScrollExtent, m.maxScrollExtent);
}

double BouncingScrollPhysics::applyPhysicsToUserOffset(const ScrollMetrics& m, double offset) const {
  if (!m.outOfRange()) return offset;
  const double overscrollPast = std::max(m.minScrollExtent - m.pixels, 0.0) + std::max(m.pixels - m.maxScrollExtent, 0.0);
  // `offset` is pointer movement: positive pulls the content down, away from the start.
  const bool easing = (m.pixels < m.minScrollExtent && offset < 0) || (m.pixels > m.maxScrollExtent && offset > 0);
  const double fraction = m.viewportDimension > 0 ? overscrollPast / m.viewportDimension : 1;
  // Moving back towards the content is free; moving further out gets heavier.
  const double friction = easing ? 1.0 : 0.52 * std::pow(1 - std::min(fraction, 1.0), 2);
  return offset * friction;
}

std::unique_ptr<Simulation> BouncingScrollPhysics::createBallisticSimulation(const ScrollMetrics& m,
                                                                             double velocity) const {
  if (m.outOfRange()) {
    const double end = std::clamp(m.pixels, m.minScrollExtent, m.maxScrollExtent);
    return std::make_unique<SpringSimulation>(SpringDescription::withDampingRatio(0.5, 100, 1.1), m.pixels, end,
                                              velocity);
  }
  if (std::abs(velocity) < 50) return nullptr;
  // A fling may carry past the edge; the spring then brings it back.
  return std::make_unique<FrictionSimulation>(0.135, m.pixels, velocity, m.minScrollExtent - m.viewportDimension / 3,
                                              m.maxScrollExtent + m.viewportDimension / 3);
}

FrictionSimulation::FrictionSimulation(double drag, double position, double velocity, double minX, double maxX)
    : drag_(drag), position_(position), velocity_(velocity), minX_(minX), maxX_(maxX) {}

double FrictionSimulation::x(double t) const {
  const double k = std::log(drag_);
  const double v = position_ + velocity_ * (std::pow(drag_, t) - 1) / k;
  return std::clamp(v, minX_, maxX_);
}

double FrictionSimulation::dx(double t) const {
  const double xv = x(t);
  if (xv <= minX_ || xv >= maxX_) return 0;
  return velocity_ * std::pow(drag_, t);
}

bool FrictionSimulation::isDone(double t) const {
  const double xv = x(t);
  return std::abs(dx(t)) < 1 || xv <= minX_ || xv >= maxX_;
}

}  // namespace tarvik::engine
