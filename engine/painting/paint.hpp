#pragma once

#include "engine/foundation/matrix4.hpp"
#include "engine/painting/color.hpp"
#include "engine/painting/types.hpp"

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace tarvik::engine {

/// A shader in the canvas's coordinates: linear, radial (with an optional focal circle)
/// or sweep gradient with colour stops.
struct Shader {
  enum class Kind { linear, radial, sweep };
  Kind kind = Kind::linear;
  Offset from{};            // linear start, or radial / sweep centre
  Offset to{};              // linear end
  double radius = 0;      // radial
  std::optional<Offset> focal{};
  double focalRadius = 0;
  double startAngle = 0;  // sweep, radians clockwise from the positive x axis
  double endAngle = 6.283185307179586;
  std::vector<Color> colors{};
  std::vector<double> stops{};  // empty: evenly spread
  TileMode tileMode = TileMode::clamp;
  std::optional<Matrix4> transform{};

  static Shader linear(Offset from, Offset to, std::vector<Color> colors, std::vector<double> stops = {},
                       TileMode tile = TileMode::clamp);
  static Shader radial(Offset center, double radius, std::vector<Color> colors, std::vector<double> stops = {},
                       TileMode tile = TileMode::clamp);
  static Shader sweep(Offset center, std::vector<Color> colors, std::vector<double> stops = {},
                      TileMode tile = TileMode::clamp, double startAngle = 0, double endAngle = 6.283185307179586);
  /// The stop positions, filled in evenly when none were given.
  std::vector<double> resolvedStops() const;
  /// The colour at a position 0..1 of the gradient.
  Color colorAt(double t) const;
  bool operator==(const Shader&) const = default;
};

/// A 4x5 colour matrix in row order applied to non-premultiplied RGBA in 0..255
/// (the offsets in the last column are in 0..255 units).
using ColorMatrix = std::array<double, 20>;

ColorMatrix identityColorMatrix();
/// Saturation s and brightness k as one matrix (s = 1, k = 1 is the identity).
ColorMatrix saturationBrightnessMatrix(double saturation, double brightness);

struct ColorFilter {
  enum class Kind { mode, matrix };
  Kind kind = Kind::mode;
  Color color{};
  BlendMode blendMode = BlendMode::srcIn;
  ColorMatrix matrix{};

  static ColorFilter mode(Color color, BlendMode mode) { return {Kind::mode, color, mode, {}}; }
  static ColorFilter fromMatrix(const ColorMatrix& m) { return {Kind::matrix, {}, BlendMode::srcOver, m}; }
  bool operator==(const ColorFilter&) const = default;
};

/// A filter over rendered pixels: a Gaussian blur followed by an optional colour matrix.
struct ImageFilter {
  double sigmaX = 0;
  double sigmaY = 0;
  std::optional<ColorMatrix> colorMatrix{};
  TileMode tileMode = TileMode::clamp;

  static ImageFilter blur(double sigmaX, double sigmaY, TileMode tile = TileMode::clamp) {
    return {sigmaX, sigmaY, std::nullopt, tile};
  }
  static ImageFilter matrix(const ColorMatrix& m) { return {0, 0, m, TileMode::clamp}; }
  /// `outer` applied to the result of `inner`; supports a blur inner and a matrix outer.
  static ImageFilter compose(const ImageFilter& outer, const ImageFilter& inner);
  bool hasBlur() const { return sigmaX > 0 || sigmaY > 0; }
  bool operator==(const ImageFilter&) const = default;
};

struct MaskFilter {
  BlurStyle style = BlurStyle::normal;
  double sigma = 0;
  static MaskFilter blur(BlurStyle style, double sigma) { return {style, sigma}; }
  bool operator==(const MaskFilter&) const = default;
};

/// Gaussian sigma for a blur given as a radius, as shadows specify it.
inline double convertRadiusToSigma(double radius) { return radius > 0 ? radius * 0.57735 + 0.5 : 0; }

/// How a shape is filled or stroked.
struct Paint {
  Color color = Color::black();
  PaintingStyle style = PaintingStyle::fill;
  double strokeWidth = 0;  // 0: a hairline
  StrokeCap strokeCap = StrokeCap::butt;
  StrokeJoin strokeJoin = StrokeJoin::miter;
  double strokeMiterLimit = 4;
  /// Alternating dash and gap lengths for strokes; empty for a solid stroke.
  std::vector<double> dashes{};
  double dashOffset = 0;
  std::optional<Shader> shader{};
  BlendMode blendMode = BlendMode::srcOver;
  std::optional<MaskFilter> maskFilter{};
  std::optional<ColorFilter> colorFilter{};
  bool isAntiAlias = true;
  FilterQuality filterQuality = FilterQuality::low;

  static Paint fill(Color c) { return Paint{.color = c}; }
  static Paint stroke(Color c, double width) { return Paint{.color = c, .style = PaintingStyle::stroke, .strokeWidth = width}; }
  bool operator==(const Paint&) const = default;
};

}  // namespace tarvik::engine
