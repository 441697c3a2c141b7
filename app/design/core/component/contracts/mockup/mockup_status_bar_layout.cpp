#include "app/design/core/component/contracts/mockup/mockup_status_bar_layout.hpp"

#include <algorithm>

namespace tarvik {

namespace {

CoreVectorGlyph glyph(std::string path, double width, double height, CoreVectorFillRule rule) {
  return CoreVectorGlyph{std::move(path), width, height, rule};
}

CoreMockupStatusBarGlyph item(const CoreVectorGlyph& g, double scale, double gap) {
  return {g, g.viewBoxWidth * scale, g.viewBoxHeight * scale, gap};
}

}  // namespace

const CoreVectorGlyph& CoreMockupStatusBarGlyphs::phoneCellular() {
  static const auto g = glyph(
      "M 0 7.7026 L 3.2 7.7026 L 3.2 12.2264 L 0 12.2264 Z "
      "M 5.3333 5.3796 L 8.5333 5.3796 L 8.5333 12.2264 L 5.3333 12.2264 Z "
      "M 10.6667 2.6898 L 13.8667 2.6898 L 13.8667 12.2264 L 10.6667 12.2264 Z "
      "M 16 0 L 19.2 0 L 19.2 12.2264 L 16 12.2264 Z",
      19.2, 12.2264, CoreVectorFillRule::evenOdd);
  return g;
}

const CoreVectorGlyph& CoreMockupStatusBarGlyphs::phoneWifi() {
  static const auto g = glyph(
      "M 8.5709 12.3283 L 6.4852 10.1719 C 7.6482 9.0471 9.4935 9.0471 10.6565 10.1719 Z "
      "M 3.2426 6.8193 C 6.2136 3.9458 10.9281 3.9458 13.8991 6.8193 L 11.8134 8.9757 "
      "C 10.0054 7.227 7.1363 7.227 5.3283 8.9757 Z "
      "M 0 3.4667 C 4.7791 -1.1556 12.3626 -1.1556 17.1417 3.4667 L 15.056 5.6231 "
      "C 11.4399 2.1256 5.7018 2.1256 2.0857 5.6231 Z",
      17.1417, 12.3283, CoreVectorFillRule::evenOdd);
  return g;
}

const CoreVectorGlyph& CoreMockupStatusBarGlyphs::tabletWifi() {
  static const auto g = glyph(
      "M 6.75 10 L 5.1074 8.2046 C 6.0373 7.3539 7.4627 7.3539 8.3926 8.2046 Z "
      "M 2.5537 5.4132 C 4.9292 3.24 8.5708 3.24 10.9463 5.4132 L 9.3037 7.2086 "
      "C 7.8581 5.8861 5.6419 5.8861 4.1963 7.2086 Z "
      "M 0 2.6218 C 3.8211 -0.8739 9.6789 -0.8739 13.5 2.6218 L 11.8574 4.4172 "
      "C 8.9662 1.7722 4.5338 1.7722 1.6426 4.4172 Z",
      13.5, 10, CoreVectorFillRule::evenOdd);
  return g;
}

const CoreVectorGlyph& CoreMockupStatusBarGlyphs::tabletBattery() {
  static const auto g = glyph(
      "M 4 0 L 21 0 C 23.2092 0 25 1.7908 25 4 L 25 9 C 25 11.2092 23.2092 13 21 13 L 4 13 "
      "C 1.7908 13 0 11.2092 0 9 L 0 4 C 0 1.7908 1.7908 0 4 0 Z "
      "M 4 1 L 21 1 C 22.6569 1 24 2.3431 24 4 L 24 9 C 24 10.6569 22.6569 12 21 12 L 4 12 "
      "C 2.3431 12 1 10.6569 1 9 L 1 4 C 1 2.3431 2.3431 1 4 1 Z "
      "M 4 2.5 L 21 2.5 C 21.8285 2.5 22.5 3.1715 22.5 4 L 22.5 9 C 22.5 9.8285 21.8285 10.5 21 10.5 "
      "L 4 10.5 C 3.1715 10.5 2.5 9.8285 2.5 9 L 2.5 4 C 2.5 3.1715 3.1715 2.5 4 2.5 Z "
      "M 26 4.5 L 26 8.5 C 26.8047 8.1548 27.333 7.3518 27.333 6.5 C 27.333 5.6482 26.8047 4.8452 26 4.5 Z",
      27.333, 13, CoreVectorFillRule::evenOdd);
  return g;
}

const CoreVectorGlyph& CoreMockupStatusBarGlyphs::phoneBatteryCap() {
  static const auto g = glyph(
      "M 0 0 L 0 4.0755 C 0.8047 3.7303 1.328 2.9273 1.328 2.0377 C 1.328 1.1481 0.8047 0.3452 0 0 Z",
      1.328, 4.0755, CoreVectorFillRule::nonZero);
  return g;
}

double gapOf(const CoreMockupStatusBarItem& item) {
  return std::visit([](const auto& i) { return i.gap; }, item);
}

CoreMockupStatusBarBattery CoreMockupStatusBarLayout::phoneBattery(double s) {
  CoreMockupStatusBarBattery battery;
  battery.width = 27.328 * s;
  battery.height = 13 * s;
  battery.body = MockupRect::ltwh(0, 0, 25 * s, 13 * s);
  battery.strokeWidth = s;
  battery.bodyRadius = 4 * s;
  battery.level = MockupRect::ltwh(2 * s, 2 * s, 21 * s, 9 * s);  // always full
  battery.levelRadius = 2 * s;
  battery.cap = MockupRect::ltwh(26 * s, 4.5 * s, 1.328 * s, 4.0755 * s);
  battery.capGlyph = CoreMockupStatusBarGlyphs::phoneBatteryCap();
  battery.gap = 0;
  return battery;
}

CoreMockupStatusBarLayout CoreMockupStatusBarLayout::compute(CoreMockupDevice device, double centerY,
                                                             double height, double padding,
                                                             double s, double screenWidth,
                                                             double trailingInset, double itemGap,
                                                             double groupWidth) {
  // The tallest band centred on the centre line that fits in the bar.
  const double y = centerY * s;
  const double half = std::max(0.0, std::min(y, height * s - y));
  const double pad = padding * s;

  CoreMockupStatusBarLayout layout;
  if (groupWidth > 0) {
    layout.leading.rect = MockupRect::ltwh(pad, y - half, groupWidth * s, 2 * half);
    layout.trailing.rect = MockupRect::ltwh(screenWidth - pad - groupWidth * s, y - half,
                                            std::max(0.0, groupWidth * s - trailingInset * s), 2 * half);
    layout.leading.alignment = CoreMainAxisAlignment::center;
    layout.trailing.alignment = CoreMainAxisAlignment::center;
  } else {
    const auto shared = MockupRect::ltwh(pad, y - half, std::max(0.0, screenWidth - 2 * pad), 2 * half);
    layout.leading.rect = shared;
    layout.trailing.rect = shared;
    layout.leading.alignment = CoreMainAxisAlignment::start;
    layout.trailing.alignment = CoreMainAxisAlignment::end;
  }

  const double g = itemGap * s;
  if (device == CoreMockupDevice::tablet) {
    layout.leading.items = {CoreMockupStatusBarText{"9:41", 2 * s},
                            CoreMockupStatusBarText{"오전", 8 * s},
                            CoreMockupStatusBarText{"4월 1일 수요일", 0}};
    layout.trailing.items = {item(CoreMockupStatusBarGlyphs::tabletWifi(), s, g),
                             CoreMockupStatusBarText{"100%", g},
                             item(CoreMockupStatusBarGlyphs::tabletBattery(), s, 0)};
  } else {
    layout.leading.items = {CoreMockupStatusBarText{"9:41", 0}};
    layout.trailing.items = {item(CoreMockupStatusBarGlyphs::phoneCellular(), s, g),
                             item(CoreMockupStatusBarGlyphs::phoneWifi(), s, g), phoneBattery(s)};
  }
  layout.rect = MockupRect::ltwh(0, 0, screenWidth, height * s);
  layout.scale = s;
  return layout;
}

}  // namespace tarvik
