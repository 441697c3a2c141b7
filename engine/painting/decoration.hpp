#pragma once

#include "engine/painting/edge_insets.hpp"
#include "engine/painting/image.hpp"
#include "engine/painting/paint.hpp"

#include <optional>
#include <variant>
#include <vector>

namespace tarvik::engine {

class Canvas;

/// A gradient laid out relative to the box it fills.
struct LinearGradient {
  Alignment begin = Alignment::centerLeft();
  Alignment end = Alignment::centerRight();
  std::vector<Color> colors{};
  std::vector<double> stops{};
  TileMode tileMode = TileMode::clamp;
  bool operator==(const LinearGradient&) const = default;
};
struct RadialGradient {
  Alignment center = Alignment::center();
  double radius = 0.5;  // fraction of the shortest side
  std::vector<Color> colors{};
  std::vector<double> stops{};
  TileMode tileMode = TileMode::clamp;
  std::optional<Alignment> focal{};
  double focalRadius = 0;
  bool operator==(const RadialGradient&) const = default;
};
struct SweepGradient {
  Alignment center = Alignment::center();
  double startAngle = 0;
  double endAngle = 6.283185307179586;
  std::vector<Color> colors{};
  std::vector<double> stops{};
  TileMode tileMode = TileMode::clamp;
  /// Rotation of the whole gradient about its centre, radians.
  double rotation = 0;
  bool operator==(const SweepGradient&) const = default;
};
using Gradient = std::variant<LinearGradient, RadialGradient, SweepGradient>;

/// The shader of a gradient for a rectangle.
Shader createShader(const Gradient& gradient, const Rect& rect, TextDirection direction = TextDirection::ltr);
/// The gradient with every colour's alpha multiplied by `f`.
Gradient scaleGradientAlpha(const Gradient& gradient, double f);

enum class BorderStyle { none, solid };

struct BorderSide {
  Color color = Color::black();
  double width = 1;
  BorderStyle style = BorderStyle::solid;
  static BorderSide none() { return {Color::black(), 0, BorderStyle::none}; }
  bool operator==(const BorderSide&) const = default;
};

/// A border on each side; drawn inside the box.
struct Border {
  BorderSide top = BorderSide::none();
  BorderSide right = BorderSide::none();
  BorderSide bottom = BorderSide::none();
  BorderSide left = BorderSide::none();
  static Border all(Color color, double width = 1) {
    const BorderSide s{color, width, BorderStyle::solid};
    return {s, s, s, s};
  }
  bool isUniform() const { return top == right && right == bottom && bottom == left; }
  EdgeInsets dimensions() const {
    auto w = [](const BorderSide& s) { return s.style == BorderStyle::none ? 0.0 : s.width; };
    return {w(left), w(top), w(right), w(bottom)};
  }
  bool operator==(const Border&) const = default;
};

enum class BlurStyleKind { normal, inner };

/// A shadow cast by a box: blur radius (as in CSS), spread and offset.
struct BoxShadow {
  Color color = Color(0x33000000);
  Offset offset{};
  double blurRadius = 0;
  double spreadRadius = 0;
  BlurStyle blurStyle = BlurStyle::normal;  // `inner` draws an inset shadow
  double blurSigma() const { return convertRadiusToSigma(blurRadius); }
  BoxShadow scale(double f) const { return {color, offset * f, blurRadius * f, spreadRadius * f, blurStyle}; }
  bool operator==(const BoxShadow&) const = default;
  static BoxShadow lerp(const BoxShadow& a, const BoxShadow& b, double t);
};

enum class BoxShape { rectangle, circle };

/// How to paint a box: fill colour or gradient, border, corner radii, shadows.
struct BoxDecoration {
  std::optional<Color> color{};
  std::optional<Gradient> gradient{};
  std::optional<Border> border{};
  std::optional<BorderRadius> borderRadius{};
  std::vector<BoxShadow> boxShadow{};
  BoxShape shape = BoxShape::rectangle;
  std::optional<BlendMode> backgroundBlendMode{};

  /// Padding the border takes inside the box.
  EdgeInsets padding() const { return border ? border->dimensions() : EdgeInsets{}; }
  /// Whether a point of a box of `size` hits the decorated shape.
  bool hitTest(Size size, Offset position) const;
  bool operator==(const BoxDecoration&) const = default;
  static BoxDecoration lerp(const BoxDecoration& a, const BoxDecoration& b, double t);
};

/// Paints a decoration into `rect`: outer shadows, fill, inset shadows, border.
void paintDecoration(Canvas& canvas, const Rect& rect, const BoxDecoration& decoration,
                     TextDirection direction = TextDirection::ltr);

}  // namespace tarvik::engine
