#include "app/design/core/component/contracts/mockup_foldable/fold_model.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace tarvik {

double CoreMockupFold::clampAngle(double angle) {
  if (std::isnan(angle)) return angle;
  return std::clamp(angle, 0.0, 180.0);
}

bool CoreMockupFold::innerIsFlat(double angle) { return clampAngle(angle) >= 180; }

CoreFoldState CoreMockupFold::foldState(double angle) {
  return clampAngle(angle) >= 150 ? CoreFoldState::flat : CoreFoldState::halfOpened;
}

CoreMockupFoldScreen CoreMockupFold::activeScreen(double angle, double coverUntil) {
  const double a = clampAngle(angle);
  if (std::isnan(a) || std::isnan(coverUntil) || a > coverUntil) return CoreMockupFoldScreen::inner;
  return CoreMockupFoldScreen::cover;
}

double CoreMockupFold::smoothStep(double edge0, double edge1, double x) {
  double t = (x - edge0) / (edge1 - edge0);
  if (!std::isnan(t)) t = std::clamp(t, 0.0, 1.0);
  return t * t * (3 - 2 * t);
}

double CoreMockupFold::innerScreenLight(double angle, double coverUntil) {
  return smoothStep(coverUntil, std::min(coverUntil + 30, 180.0), clampAngle(angle));
}

double CoreMockupFold::coverScreenLight(double angle, double coverUntil) {
  if (coverUntil == 0) return angle == 0 ? 1.0 : 0.0;
  return 1 - smoothStep(coverUntil * 10 / 30, coverUntil, clampAngle(angle));
}

double CoreMockupFold::motionBlurSigma(double angle) {
  return std::sin(clampAngle(angle) * std::numbers::pi / 180) * 5.5 + 1.5;
}

double CoreFoldDisplayCamera::innerViewWeight(double angle, double coverUntil) const {
  return CoreMockupFold::smoothStep(coverUntil - 37, coverUntil + 21, angle);
}

double CoreFoldDisplayCamera::yaw(double angle, double bend, double coverUntil) const {
  const double a0 = 0.6 * angle * std::numbers::pi / 180;
  return a0 + (-bend / 2 - a0) * innerViewWeight(angle, coverUntil);
}

double CoreFoldDisplayCamera::glassShade(double theta) const {
  return std::pow(1 - std::fabs(std::cos(theta)), 5);
}

std::chrono::milliseconds CoreFoldDisplayCamera::durationFor(double travel) const {
  // fmin ignores a NaN travel, which then counts as a full travel.
  const double span = std::fmin(std::fabs(travel), 180.0);
  return std::chrono::milliseconds(
      static_cast<long long>(std::round(std::sqrt(span / 180) * 720 + 260)));
}

}  // namespace tarvik
