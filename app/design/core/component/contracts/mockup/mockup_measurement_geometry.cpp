#include "app/design/core/component/contracts/mockup/mockup_measurement_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tarvik {

namespace {

// Length of UTF-8 text in UTF-16 code units.
std::size_t utf16Units(const std::string& text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte
    units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

double clampWithin(double value, double low, double high) { return std::max(low, std::min(value, high)); }

std::string unitName(MockupUnit unit) { return unit == MockupUnit::pt ? "pt" : "dp"; }

}  // namespace

std::string MockupMeasurementGeometry::number(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  std::string text(buffer);
  // Strip trailing zeros of the decimals and then a bare point.
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

void MockupMeasurementGeometry::forEachMeasureMark(
    const MockupViewport& viewport, const std::set<MockupMeasurement>& kinds,
    const std::function<bool(const MockupMeasurementMark&)>& visit) {
  if (kinds.empty()) return;
  const MockupViewport& m = viewport.measuredFold ? *viewport.measuredFold : viewport;
  const auto safe = m.safeRect();
  const auto wn = m.window();
  const std::string u = unitName(viewport.unit());

  if (kinds.contains(MockupMeasurement::safeArea) && safe) {
    const MockupMeasurementMark mark{*safe, MockupMeasurement::safeArea,
                                     number(safe->width) + " \u00d7 " + number(safe->height) + " " + u,
                                     safe->left + safe->width / 2, safe->top + safe->height / 2};
    if (!visit(mark)) return;
  }

  if (kinds.contains(MockupMeasurement::insets) && safe) {
    const auto insets = *m.safeInsets();
    const double columnX = wn.left + 0.32 * wn.width;
    const double rowY = safe->top + 0.65 * safe->height;
    auto vertical = [&](double x, double top, double v) {
      return MockupMeasurementMark{MockupRect::ltwh(x, top, 0, v), MockupMeasurement::insets,
                                   number(v) + " " + u, x, top + v / 2};
    };
    auto horizontal = [&](double left, double y, double v) {
      return MockupMeasurementMark{MockupRect::ltwh(left, y, v, 0), MockupMeasurement::insets,
                                   number(v) + " " + u, left + v / 2, y};
    };
    if (insets.top > 0 && !visit(vertical(columnX, wn.top, insets.top))) return;
    if (insets.bottom > 0 && !visit(vertical(columnX, safe->top + safe->height, insets.bottom))) return;
    if (insets.left > 0 && !visit(horizontal(wn.left, rowY, insets.left))) return;
    if (insets.right > 0 && !visit(horizontal(safe->left + safe->width, rowY, insets.right))) return;
  }

  if (kinds.contains(MockupMeasurement::displayCutout) && viewport.capture) {
    for (const auto& region : viewport.capture->regions) {
      if (region.kind != MockupRegionKind::cutout && region.kind != MockupRegionKind::reserved) continue;
      const auto& r = region.rect;
      // A region in the lower half gets its label above it, any other below it.
      const double y = r.top > viewport.height() / 2 ? r.top - 13 : r.top + r.height + 13;
      const MockupMeasurementMark mark{r, MockupMeasurement::displayCutout,
                                       number(r.width) + " \u00d7 " + number(r.height) + " " + u,
                                       r.left + r.width / 2, y};
      if (!visit(mark)) return;
    }
  }

  if (kinds.contains(MockupMeasurement::cornerRadius)) {
    const auto& capture = viewport.capture;
    if (!capture && viewport.condition.displayZoom != viewport.profile->defaultCondition.displayZoom) {
      return;
    }
    if (!(capture && capture->corners) && !viewport.displaySpec.corners &&
        !viewport.displaySpec.cornerRadius) {
      return;
    }
    const auto c = viewport.corners();
    const double w = viewport.width();
    const double h = viewport.height();
    struct Corner {
      double radius;
      bool right;
      bool bottom;
    };
    for (const Corner corner : {Corner{c.topLeft, false, false}, Corner{c.topRight, true, false},
                                Corner{c.bottomRight, true, true}, Corner{c.bottomLeft, false, true}}) {
      const double r = corner.radius;
      const auto bounds = MockupRect::ltwh(corner.right ? w - r : 0, corner.bottom ? h - r : 0, r, r);
      const double d = std::max(r, 16.0);
      const double x = corner.right ? w - d : d;
      double y = corner.bottom ? h - d : d;
      if (capture) {
        for (const auto& region : capture->regions) {
          if (region.kind != MockupRegionKind::cutout) continue;
          const auto& rr = region.rect;
          if (rr.left <= x && x <= rr.left + rr.width && rr.top <= y && y <= rr.top + rr.height) {
            y = corner.bottom ? rr.top - 40 : rr.top + rr.height + 40;
          }
        }
      }
      if (!visit({bounds, MockupMeasurement::cornerRadius, "R " + number(r), x, y})) return;
    }
  }
}

std::vector<MockupMeasurementMark> MockupMeasurementGeometry::measureMarks(
    const MockupViewport& viewport, const std::set<MockupMeasurement>& kinds) {
  std::vector<MockupMeasurementMark> out;
  forEachMeasureMark(viewport, kinds, [&](const MockupMeasurementMark& mark) {
    out.push_back(mark);
    return true;
  });
  return out;
}

MockupRect MockupMeasurementGeometry::measurementBadge(const MockupViewport& viewport,
                                                       const MockupMeasurementMark& mark) {
  const double width = viewport.width();
  const double height = viewport.height();
  const double w = std::min(width, 12 + 8.5 * static_cast<double>(utf16Units(mark.label)));
  return MockupRect::ltwh(clampWithin(mark.x - w / 2, 0, width - w),
                          clampWithin(mark.y - 10.5, 0, std::max(0.0, height - 21)), w, 21);
}

}  // namespace tarvik
