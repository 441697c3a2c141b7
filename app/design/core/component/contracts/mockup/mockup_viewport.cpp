#include "app/design/core/component/contracts/mockup/mockup_viewport.hpp"

#include "platform/base/errors.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvik {

namespace {

bool isLandscape(MockupRotation rotation) {
  return rotation == MockupRotation::landscapeLeft || rotation == MockupRotation::landscapeRight;
}

MockupCorners turnClockwise(const MockupCorners& c) {
  return {.bottomLeft = c.bottomRight, .bottomRight = c.topRight, .topLeft = c.bottomLeft,
          .topRight = c.topLeft};
}

MockupCorners turnCounterClockwise(const MockupCorners& c) {
  return {.bottomLeft = c.topLeft, .bottomRight = c.bottomLeft, .topLeft = c.topRight,
          .topRight = c.bottomRight};
}

}  // namespace

double MockupViewport::width() const {
  return isLandscape(condition.rotation) ? displaySpec.height : displaySpec.width;
}

double MockupViewport::height() const {
  return isLandscape(condition.rotation) ? displaySpec.width : displaySpec.height;
}

MockupRect MockupViewport::window() const {
  if (capture) return capture->window;
  return MockupRect::ltwh(0, 0, width(), height());
}

MockupUnit MockupViewport::unit() const {
  return profile->platform == MockupPlatform::ios ? MockupUnit::pt : MockupUnit::dp;
}

std::optional<MockupInsets> MockupViewport::safeInsets() const {
  if (!capture) return std::nullopt;
  if (capture->safeInsets) return capture->safeInsets;
  if (profile->platform == MockupPlatform::android && capture->cutoutInsets &&
      capture->systemBarInsets) {
    return capture->cutoutInsets->unionWith(*capture->systemBarInsets);
  }
  return std::nullopt;
}

std::optional<MockupRect> MockupViewport::safeRect() const {
  const auto insets = safeInsets();
  if (!insets) return std::nullopt;
  const auto w = window();
  return MockupRect::ltwh(w.left + insets->left, w.top + insets->top,
                          std::max(0.0, w.width - insets->left - insets->right),
                          std::max(0.0, w.height - insets->top - insets->bottom));
}

MockupCorners MockupViewport::corners() const {
  if (capture && capture->corners) return *capture->corners;
  const MockupCorners natural = displaySpec.corners
                                    ? *displaySpec.corners
                                    : MockupCorners::all(displaySpec.cornerRadius.value_or(0));
  switch (condition.rotation) {
    case MockupRotation::portrait:
      return natural;
    case MockupRotation::landscapeLeft:
      return turnClockwise(natural);
    case MockupRotation::landscapeRight:
      return turnClockwise(turnClockwise(turnClockwise(natural)));
    case MockupRotation::portraitUpsideDown:
      return turnClockwise(turnClockwise(natural));
  }
  return natural;
}

double MockupViewport::bezel() const {
  if (profile->kind == MockupDeviceKind::phone) return 4;
  return profile->clamshell ? 8 : 12;
}

double MockupViewport::glassSeal() const {
  return profile->kind == MockupDeviceKind::foldable ? bezel() / 2 : 0;
}

MockupFrameFit MockupViewport::fitFrame(double availableWidth, double availableHeight) const {
  const double a = availableWidth / bodyWidth();
  const double b = availableHeight / bodyHeight();
  const double scale = std::isnan(a) || std::isnan(b) ? std::numeric_limits<double>::quiet_NaN()
                                                      : std::min(a, b);
  const double bodyW = bodyWidth() * scale;
  const double bodyH = bodyHeight() * scale;
  const auto body = MockupRect::ltwh((availableWidth - bodyW) / 2, (availableHeight - bodyH) / 2,
                                     bodyW, bodyH);
  const auto screen = MockupRect::ltwh(body.left + bezel() * scale, body.top + bezel() * scale,
                                       width() * scale, height() * scale);
  return {body, scale, screen};
}

int MockupViewport::foldPoseQuarterTurns() const {
  int turns = 0;
  switch (profile->rotationFor(condition, MockupDisplay::cover)) {
    case MockupRotation::portrait:
      turns = 0;
      break;
    case MockupRotation::landscapeLeft:
      turns = 1;
      break;
    case MockupRotation::landscapeRight:
      turns = 3;
      break;
    case MockupRotation::portraitUpsideDown:
      turns = 2;
      break;
  }
  if (profile->clamshell) turns += 1;
  return turns % 4;
}

MockupRect MockupViewport::rectInFoldPose(MockupRect rect, double boxWidth, double boxHeight) const {
  for (int i = 0; i < foldPoseQuarterTurns(); ++i) {
    rect = MockupRect::ltwh(rect.top, boxWidth - rect.left - rect.width, rect.height, rect.width);
    std::swap(boxWidth, boxHeight);
  }
  return rect;
}

MockupCorners MockupViewport::cornersInFoldPose() const {
  auto c = corners();
  for (int i = 0; i < foldPoseQuarterTurns(); ++i) c = turnCounterClockwise(c);
  return c;
}

std::vector<MockupRect> MockupViewport::cameraBounds() const {
  std::vector<MockupRect> out;
  if (capture) {
    for (const auto& region : capture->regions) {
      if (region.kind == MockupRegionKind::camera) out.push_back(region.rect);
    }
    if (!out.empty()) return out;
  }
  const double w = displaySpec.width;
  const double h = displaySpec.height;
  for (const auto& hole : displaySpec.cameraHoles) {
    switch (condition.rotation) {
      case MockupRotation::portrait:
        out.push_back(hole);
        break;
      case MockupRotation::landscapeLeft:
        out.push_back(MockupRect::ltwh(h - hole.top - hole.height, hole.left, hole.height, hole.width));
        break;
      case MockupRotation::landscapeRight:
        out.push_back(MockupRect::ltwh(hole.top, w - hole.left - hole.width, hole.height, hole.width));
        break;
      case MockupRotation::portraitUpsideDown:
        out.push_back(MockupRect::ltwh(w - hole.left - hole.width, h - hole.top - hole.height,
                                       hole.width, hole.height));
        break;
    }
  }
  return out;
}

bool MockupViewport::operator==(const MockupViewport& other) const {
  const bool sameProfile =
      profile == other.profile || (profile && other.profile && *profile == *other.profile);
  const bool sameFold = measuredFold == other.measuredFold ||
                        (measuredFold && other.measuredFold && *measuredFold == *other.measuredFold);
  return sameProfile && sameFold && condition == other.condition &&
         displaySpec == other.displaySpec && capture == other.capture;
}

bool MockupProfileSelection::operator==(const MockupProfileSelection& other) const {
  const bool sameProfile =
      profile == other.profile || (profile && other.profile && *profile == *other.profile);
  return sameProfile && condition == other.condition && matchNearestFold == other.matchNearestFold;
}

MockupViewport MockupProfileSelection::resolve(std::optional<double> foldAngle) const {
  const MockupProfile& p = *profile;
  const MockupCondition& c0 = condition;
  MockupCondition c = c0;
  const bool folding = foldAngle && p.kind == MockupDeviceKind::foldable;
  if (folding) {
    const double a = CoreMockupFold::clampAngle(*foldAngle);
    const auto d = std::isnan(a) || a > p.coverUntil ? MockupDisplay::inner : MockupDisplay::cover;
    const auto r = p.rotationFor(c0, d);
    c = c0.copyWith({.display = d, .foldAngle = a, .rotation = r});
  }

  const auto specIt = p.displays.find(c.display);
  if (specIt == p.displays.end()) {
    throw platform::ArgumentError("display", "Unknown display for " + p.id,
                                  platform::enumToString(c.display));
  }
  const MockupDisplaySpec& spec = specIt->second;

  const MockupCapture* match = nullptr;
  int matches = 0;
  for (const auto& capture : p.captures) {
    if (capture.condition == c) {
      match = &capture;
      ++matches;
    }
  }
  if (matches != 1) match = nullptr;

  std::shared_ptr<const MockupViewport> best;
  if (matchNearestFold && match == nullptr && folding) {
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto& k : p.captures) {
      if (!k.condition.foldAngle) continue;
      const double f = *k.condition.foldAngle;
      if (!(k.condition == c.copyWith({.foldAngle = f}))) continue;
      const MockupDisplaySpec& kSpec = k.displaySpec ? *k.displaySpec : spec;
      if (kSpec.width != spec.width || kSpec.height != spec.height ||
          kSpec.pixelRatio != spec.pixelRatio) {
        continue;
      }
      auto v = std::make_shared<const MockupViewport>(
          MockupViewport{profile, k.condition, kSpec, k, nullptr});
      if (!v->safeRect()) continue;
      const double m = std::fabs(f - *foldAngle);
      if (c0.foldAngle && f == *c0.foldAngle) {
        best = std::move(v);
        break;
      }
      if (m < bestDistance) {
        best = std::move(v);
        bestDistance = m;
      }
    }
  }

  MockupViewport out;
  out.profile = profile;
  out.condition = std::move(c);
  out.displaySpec = match && match->displaySpec ? *match->displaySpec : spec;
  if (match) out.capture = *match;
  out.measuredFold = std::move(best);
  return out;
}

}  // namespace tarvik
