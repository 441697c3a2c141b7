#pragma once

#include "app/design/core/color/core_color.hpp"

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>

namespace tarvik {

/// A colour in HSL: hue in degrees (0 up to 360), saturation, lightness and alpha as
/// fractions.
struct HSLComponents {
  double hue = 0;
  double saturation = 0;
  double lightness = 0;
  double alpha = 1;

  /// "HSL(H: 210.00°, S: 50.00%, L: 40.00%, A: 100.00%)".
  std::string toString() const;
  bool operator==(const HSLComponents&) const = default;
};

/// A colour in OKLch: OKLab lightness (0–1), chroma (0 or more), hue in degrees and alpha.
struct OKLchComponents {
  double lightness = 0;
  double chroma = 0;
  double hue = 0;
  double alpha = 1;

  /// "OKLch(L: 62.80%, C: 0.2577, H: 29.23°, A: 100.00%)".
  std::string toString() const;
  bool operator==(const OKLchComponents&) const = default;
};

/// Linear-light sRGB channels, not clamped.
struct LinearSrgb {
  double r = 0;
  double g = 0;
  double b = 0;
  bool operator==(const LinearSrgb&) const = default;
};

/// Conversions between `CoreColor` and the HSL and OKLch colour models.
class CoreColorConversion {
 public:
  /// The standard HSL model; hue taken modulo 360. Saturation and lightness are not
  /// clamped. Throws `ArgumentError` for a component that is not a finite number.
  static CoreColor fromHSL(double hue, double saturation, double lightness, double alpha = 1.0);

  /// Throws the unresolved-token `StateError` for a colour that only names a token. The
  /// alpha is the colour's opacity multiplier, not its alpha channel.
  static HSLComponents colorToHSL(const CoreColor& color);

  /// OKLch to sRGB, clipped channel by channel (no gamut mapping). Never fails.
  static CoreColor oklchToColor(double lightness, double chroma, double hue, double alpha);
  static LinearSrgb oklchToLinearSrgb(double lightness, double chroma, double hue);

  /// Throws the unresolved-token `StateError` for a colour that only names a token. The
  /// alpha is the alpha channel / 255.
  static OKLchComponents colorToOKLch(const CoreColor& color);
};

inline std::ostream& operator<<(std::ostream& out, const HSLComponents& c) {
  return out << c.toString();
}
inline std::ostream& operator<<(std::ostream& out, const OKLchComponents& c) {
  return out << c.toString();
}

}  // namespace tarvik

template <>
struct std::hash<tarvik::HSLComponents> {
  std::size_t operator()(const tarvik::HSLComponents& c) const;
};

template <>
struct std::hash<tarvik::OKLchComponents> {
  std::size_t operator()(const tarvik::OKLchComponents& c) const;
};
