#include "app/design/core/styles/core_loading_style.hpp"

#include "app/design/core/styles/core_style_rows.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik {

namespace {

/// `x` modulo 1 in [0, 1), negative values included.
double unitPhase(double x) {
  const double r = x - std::floor(x);
  return r >= 1.0 ? 0.0 : r;
}

}  // namespace

double CoreLoadingStyle::dotOpacityAt(double t) {
  constexpr std::array<double, 3> keys{1.0, 0.6, 0.3};
  if (!std::isfinite(t)) return keys[0];
  const double a = unitPhase(t) * 3;
  const int k = std::clamp(static_cast<int>(std::floor(a)), 0, 2);
  const double from = keys[(3 - k) % 3];
  const double to = keys[(3 - (k + 1) % 3) % 3];
  return from + (to - from) * (a - k);
}

double CoreLoadingStyle::dotWavePhase(int i, double t) { return unitPhase(t - i / 3.0); }

const std::map<CoreLoadingTone, CoreLoadingStyle>& CoreLoadingStyle::defaultsByTone() {
  using namespace style_rows;
  static const std::map<CoreLoadingTone, CoreLoadingStyle> rows{
      {CoreLoadingTone::primary,
       {.color = tokenColor(Token::primary),
        .trackColor = tokenColor(Token::surfaceContainerHigh)}},
      {CoreLoadingTone::neutral,
       {.color = tokenColor(Token::onSurfaceVariant),
        .trackColor = tokenColor(Token::surfaceContainerHigh)}},
      {CoreLoadingTone::inverse, {.color = tokenColor(Token::onPrimary), .trackOpacity = 0.25}},
  };
  return rows;
}

std::chrono::milliseconds CoreLoadingStyle::cycleTimeFor(CoreLoadingVariant variant) {
  return variant == CoreLoadingVariant::bar ? std::chrono::milliseconds(1500)
                                            : std::chrono::milliseconds(1000);
}

}  // namespace tarvik
