#include "app/design/core/component/contracts/mockup/mockup_device_layout.hpp"

#include <algorithm>

namespace tarvik {

namespace {

using Edge = CoreMockupDeviceEdge;

// One quarter turn for landscape: left → top, right → bottom, top → right, bottom → left.
Edge turned(Edge edge) {
  switch (edge) {
    case Edge::left:
      return Edge::top;
    case Edge::right:
      return Edge::bottom;
    case Edge::top:
      return Edge::right;
    case Edge::bottom:
      return Edge::left;
  }
  return edge;
}

MockupRect centredSquare(const MockupRect& in, double side) {
  return MockupRect::ltwh(in.left + (in.width - side) / 2, in.top + (in.height - side) / 2, side, side);
}

// The body's height follows from its width and the screen's aspect; the screen sits inside
// the bezel and the frame.
void layOutBodyAndScreen(CoreMockupDeviceLayout& out, double bw, bool landscape, const CoreMockupDeviceMetrics& m) {
  const double lo = std::min(m.aspectWidth, m.aspectHeight);
  const double hi = std::max(m.aspectWidth, m.aspectHeight);
  const double aw = landscape ? hi : lo;
  const double ah = landscape ? lo : hi;

  const double inset = m.bezelWidth + m.frameWidth;
  const double sw = std::max(0.0, bw - 2 * inset);
  const double sh = aw == 0 ? 0 : sw * ah / aw;
  const double bh = 2 * inset + sh;
  out.bodyWidth = bw;
  out.bodyHeight = bh;
  out.screenWidth = sw;
  out.screenHeight = sh;
  out.frameInnerRect = MockupRect::ltwh(m.frameWidth, m.frameWidth, std::max(0.0, bw - 2 * m.frameWidth),
                                        std::max(0.0, bh - 2 * m.frameWidth));
  out.screenRect = MockupRect::ltwh(inset, inset, sw, sh);
  out.highlightRect = MockupRect::ltwh(0, 0.4, bw, std::max(0.0, bh - 0.8));
  out.sheenRect = MockupRect::ltwh(0, 0.8, bw, std::max(0.0, bh - 1.2));
}

// An on-screen island stands upright on the left edge in landscape; a bezel camera stays on
// the top edge.
void placeCamera(CoreMockupDeviceLayout& out, CoreMockupCameraPlacement placement, bool landscape,
                 const CoreMockupDeviceMetrics& m) {
  const double sw = out.screenWidth;
  const double sh = out.screenHeight;
  const bool onScreen = placement == CoreMockupCameraPlacement::screen;
  out.cameraPlacement = placement;
  out.cameraEdge = onScreen && landscape ? Edge::left : Edge::top;
  if (out.cameraEdge == Edge::left) {
    out.cameraHousing = MockupRect::ltwh(m.islandTop, (sh - m.islandWidth) / 2, m.islandHeight, m.islandWidth);
  } else {
    const double span = onScreen ? sw : out.frameInnerRect.width;
    out.cameraHousing = MockupRect::ltwh((span - m.islandWidth) / 2, m.islandTop, m.islandWidth, m.islandHeight);
  }
  const auto& housing = out.cameraHousing;
  const double r = m.lensSize;
  if (r > 0) {
    out.cameraLens = out.cameraEdge == Edge::left
                         ? MockupRect::ltwh(housing.left + (housing.width - r) / 2, housing.top + m.lensInset, r, r)
                         : MockupRect::ltwh(housing.left + housing.width - m.lensInset - r,
                                            housing.top + (housing.height - r) / 2, r, r);
  }
  const double e = m.lensGlassSize;
  out.lensGlass = centredSquare(out.cameraLens ? *out.cameraLens : housing, e);
  out.lensGlint = MockupRect::ltwh(out.lensGlass.left + 2.0 / 15 * e, out.lensGlass.top + 1.0 / 15 * e,
                                   4.0 / 15 * e, 4.0 / 15 * e);
}

// The status bar, the home indicator and the gesture area, sized in device points.
void placeScreenOverlays(CoreMockupDeviceLayout& out, CoreMockupDevice device, bool landscape,
                         const CoreMockupDeviceMetrics& m) {
  const double sw = out.screenWidth;
  const double sh = out.screenHeight;
  const double ref = landscape ? m.landscapeReferenceWidth : m.referenceWidth;
  const double k = landscape ? m.landscapePointScale : m.pointScale;
  const double s = ref > 0 ? std::max(0.0, k) : 0;

  const double barHeight = landscape ? m.landscapeStatusBarHeight : m.statusBarHeight;
  if (barHeight > 0) {
    out.statusBar = CoreMockupStatusBarLayout::compute(device, m.statusBarCenterY, barHeight,
                                                       m.statusBarPadding, s, sw, m.statusBarTrailingInset,
                                                       m.statusBarItemGap, m.statusBarGroupWidth);
  }
  const double indicator = landscape ? m.landscapeHomeIndicatorWidth : m.homeIndicatorWidth;
  out.homeIndicator = MockupRect::ltwh((sw - indicator * s) / 2, sh - 13 * s, indicator * s, 5 * s);
  out.homeIndicatorRadius = 2 * s;
  const double gesture = landscape ? m.landscapeGestureAreaHeight : m.gestureAreaHeight;
  out.gestureArea = MockupRect::ltwh(0, sh - gesture * s, sw, gesture * s);
}

// Side buttons lie 2 thick across the body outline: 1.5 outside, 0.5 inside.
MockupRect powerButtonRect(Edge edge, double offset, double length, double bw, double bh) {
  switch (edge) {
    case Edge::left:
      return MockupRect::ltwh(-1.5, offset * bh, 2, length);
    case Edge::right:
      return MockupRect::ltwh(bw - 0.5, offset * bh, 2, length);
    case Edge::top:  // along the top and bottom the offset runs from the right end
      return MockupRect::ltwh(bw - offset * bw - length, -1.5, length, 2);
    case Edge::bottom:
      return MockupRect::ltwh(bw - offset * bw - length, bh - 0.5, length, 2);
  }
  return {};
}

MockupRect volumeButtonRect(Edge edge, double offset, double length, double bw, double bh) {
  switch (edge) {
    case Edge::left:
      return MockupRect::ltwh(-1.5, offset * bh, 2, length);
    case Edge::right:
      return MockupRect::ltwh(bw - 0.5, offset * bh, 2, length);
    case Edge::top:
      return MockupRect::ltwh(offset * bw, -1.5, length, 2);
    case Edge::bottom:
      return MockupRect::ltwh(offset * bw, bh - 0.5, length, 2);
  }
  return {};
}

void placeSideButtons(CoreMockupDeviceLayout& out, CoreMockupDevice device, bool landscape,
                      const CoreMockupDeviceMetrics& m) {
  const double bw = out.bodyWidth;
  const double bh = out.bodyHeight;
  Edge volumeEdge = Edge::left;
  Edge powerEdge = device == CoreMockupDevice::phone ? Edge::right : Edge::top;
  if (landscape) {
    volumeEdge = turned(volumeEdge);
    powerEdge = turned(powerEdge);
  }
  out.volumeButtonEdge = volumeEdge;
  out.powerButtonEdge = powerEdge;
  const double pl = landscape ? m.landscapePowerButtonLength : m.powerButtonLength;
  const double po = landscape ? m.landscapePowerButtonOffset : m.powerButtonOffset;
  const double vl = landscape ? m.landscapeVolumeButtonLength : m.volumeButtonLength;
  const double vo = landscape ? m.landscapeVolumeButtonOffset : m.volumeButtonOffset;
  out.powerButton = powerButtonRect(powerEdge, po, pl, bw, bh);
  out.volumeButton = volumeButtonRect(volumeEdge, vo, vl, bw, bh);
  if (vl > 0 && m.volumeButtonGap > 0) {
    auto second = out.volumeButton;
    const double shift = vl + m.volumeButtonGap;
    if (volumeEdge == Edge::left || volumeEdge == Edge::right) {
      second.top += shift;
    } else {
      second.left += shift;
    }
    out.secondVolumeButton = second;
  }
}

void placeFrameBands(CoreMockupDeviceLayout& out, bool landscape, const CoreMockupDeviceMetrics& m) {
  const double c = m.frameBandWidth;
  if (c <= 0) return;
  const double bw = out.bodyWidth;
  const double bh = out.bodyHeight;
  auto band = [&](Edge edge, bool fromFarEnd, double distance) {
    if (landscape) edge = turned(edge);
    const bool side = edge == Edge::left || edge == Edge::right;
    const double length = side ? bh : bw;
    const double p = fromFarEnd ? length - distance - c : distance;
    MockupRect rect;
    switch (edge) {
      case Edge::left:
        rect = MockupRect::ltwh(0, p, m.frameWidth, c);
        break;
      case Edge::right:
        rect = MockupRect::ltwh(bw - m.frameWidth, p, m.frameWidth, c);
        break;
      case Edge::top:
        rect = MockupRect::ltwh(p, 0, c, m.frameWidth);
        break;
      case Edge::bottom:
        rect = MockupRect::ltwh(p, bh - m.frameWidth, c, m.frameWidth);
        break;
    }
    return CoreMockupFrameBand{edge, rect};
  };
  out.frameBands = {band(Edge::top, true, 35.659),   band(Edge::left, false, 35.782),
                    band(Edge::right, false, 35.782), band(Edge::left, true, 35.745),
                    band(Edge::right, true, 35.745),  band(Edge::bottom, false, 31.549)};
}

}  // namespace

CoreBorderRadius CoreMockupDeviceLayout::deflateBorderRadius(const CoreBorderRadius& r, double amount) {
  return {std::max(0.0, r.topLeft - amount), std::max(0.0, r.topRight - amount),
          std::max(0.0, r.bottomLeft - amount), std::max(0.0, r.bottomRight - amount)};
}

CoreGradient CoreMockupDeviceLayout::buttonDepthGradient(Edge edge) {
  CoreGradient g;
  g.type = CoreGradientType::linear;
  g.colors = {CoreColor(0x59000000u), CoreColor(0x00000000u)};
  g.stops = {0, 1};
  switch (edge) {
    case Edge::left:
      g.begin = {1, 0};
      g.end = {-1, 0};
      break;
    case Edge::right:
      g.begin = {-1, 0};
      g.end = {1, 0};
      break;
    case Edge::top:
      g.begin = {0, 1};
      g.end = {0, -1};
      break;
    case Edge::bottom:
      g.begin = {0, -1};
      g.end = {0, 1};
      break;
  }
  return g;
}

CoreGradient CoreMockupDeviceLayout::buttonLengthGradient(Edge edge) {
  CoreGradient g;
  g.type = CoreGradientType::linear;
  g.colors = {CoreColor(0x00FFFFFFu), CoreColor(0xADFFFFFFu), CoreColor(0x80000000u),
              CoreColor(0x00FFFFFFu), CoreColor(0x00FFFFFFu), CoreColor(0x80000000u),
              CoreColor(0x7AFFFFFFu), CoreColor(0x00FFFFFFu)};
  g.stops = {0, 0.05, 0.09, 0.15, 0.85, 0.91, 0.95, 1};
  const bool vertical = edge == Edge::left || edge == Edge::right;
  g.begin = vertical ? CoreAlignment{0, -1} : CoreAlignment{-1, 0};
  g.end = vertical ? CoreAlignment{0, 1} : CoreAlignment{1, 0};
  return g;
}

CoreMockupDeviceLayout CoreMockupDeviceLayout::compute(double bw, const CoreBorderRadius& bodyRadius,
                                                       CoreMockupCameraPlacement placement,
                                                       CoreMockupDevice device,
                                                       CoreMockupOrientation orientation,
                                                       const CoreMockupDeviceMetrics& m) {
  const bool landscape = orientation == CoreMockupOrientation::landscape;
  CoreMockupDeviceLayout out;
  layOutBodyAndScreen(out, bw, landscape, m);
  placeCamera(out, placement, landscape, m);
  placeScreenOverlays(out, device, landscape, m);
  placeSideButtons(out, device, landscape, m);
  placeFrameBands(out, landscape, m);
  out.frameInnerRadius = deflateBorderRadius(bodyRadius, m.frameWidth);
  out.screenRadius = deflateBorderRadius(bodyRadius, m.bezelWidth + m.frameWidth);
  return out;
}

CoreMockupSafeAreaInsets CoreMockupDeviceLayout::safeAreaInsets(bool showCamera, bool showGestureBar,
                                                                bool showStatusBar) const {
  const auto& h = cameraHousing;
  const double lensBottom = cameraLens ? cameraLens->bottom() : 0;
  const double lensRight = cameraLens ? cameraLens->right() : 0;
  const double camBottom = std::max({h.bottom(), lensGlass.bottom(), lensBottom});
  const double camRight = std::max({h.right(), lensGlass.right(), lensRight});

  // The gap before the island is repeated after it.
  const bool onScreen = showCamera && cameraPlacement == CoreMockupCameraPlacement::screen;
  double top = onScreen && cameraEdge == Edge::top ? camBottom + h.top : 0;
  double left = onScreen && cameraEdge == Edge::left ? camRight + h.left : 0;
  if (showStatusBar && statusBar) top = std::max(top, statusBar->rect.height);
  top = std::clamp(top, 0.0, std::max(0.0, screenHeight));
  double bottom = 0;
  if (showGestureBar) {
    bottom = std::clamp(std::max(gestureArea.height, screenHeight - homeIndicator.top), 0.0,
                        std::max(0.0, screenHeight - top));
  }
  left = std::clamp(left, 0.0, std::max(0.0, screenWidth));
  return {bottom, left, 0, top};
}

}  // namespace tarvik
