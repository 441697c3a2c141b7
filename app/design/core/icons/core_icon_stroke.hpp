#pragma once

#include <string>

namespace tarvik {

/// Adapts the stroke width of an icon's markup to the size it is drawn at.
struct CoreIconStroke {
  /// The body with every authored stroke width of exactly 2 (`stroke-width="2"` or with
  /// single quotes, after white space) replaced by `svgStrokeWidth`; unchanged when the size
  /// is not a positive finite number, the view box is not wider than 0 or the body sets no
  /// stroke width.
  static std::string apply(const std::string& body, int viewBoxWidth, double size);

  /// A stroke of one sixteenth of the drawn size, at least 1.25 logical pixels, in view-box
  /// units.
  static double svgStrokeWidth(double size, int viewBoxWidth);

  /// Up to four decimals, rounded half away from zero, without trailing zeros ("1.875", "2",
  /// "-0.5"); "0" for values that round to zero and for values that are not finite.
  static std::string formatNumber(double value);
};

}  // namespace tarvik
