#include "engine/painting/decoration.hpp"

#include "engine/painting/picture.hpp"

#include <algorithm>
#include <cmath>

namespace tarvik::engine {

Shader createShader(const Gradient& gradient, const Rect& rect, TextDirection direction) {
  return std::visit(
      [&](const auto& g) -> Shader {
        using T = std::decay_t<decltype(g)>;
        if constexpr (std::is_same_v<T, LinearGradient>) {
          return Shader::linear(g.begin.resolve(direction).withinRect(rect), g.end.resolve(direction).withinRect(rect),
                                g.colors, g.stops, g.tileMode);
        } else if constexpr (std::is_same_v<T, RadialGradient>) {
          Shader s = Shader::radial(g.center.resolve(direction).withinRect(rect),
                                    g.radius * std::min(rect.width(), rect.height()), g.colors, g.stops, g.tileMode);
          if (g.focal) {
            s.focal = g.focal->resolve(direction).withinRect(rect);
            s.focalRadius = g.focalRadius * std::min(rect.width(), rect.height());
          }
          return s;
        } else {
          const Offset c = g.center.resolve(direction).withinRect(rect);
          Shader s = Shader::sweep(c, g.colors, g.stops, g.tileMode, g.startAngle, g.endAngle);
          if (g.rotation != 0) {
            Matrix4 m = Matrix4::translationValues(c.dx, c.dy);
            m.rotateZ(g.rotation);
            m.translate(-c.dx, -c.dy);
            s.transform = m;
          }
          return s;
        }
      },
      gradient);
}

Gradient scaleGradientAlpha(const Gradient& gradient, double f) {
  Gradient out = gradient;
  std::visit(
      [&](auto& g) {
        for (auto& c : g.colors) c = c.scaleAlpha(f);
      },
      out);
  return out;
}

BoxShadow BoxShadow::lerp(const BoxShadow& a, const BoxShadow& b, double t) {
  return {Color::lerp(a.color, b.color, t), Offset::lerp(a.offset, b.offset, t),
          lerpDouble(a.blurRadius, b.blurRadius, t), lerpDouble(a.spreadRadius, b.spreadRadius, t),
          t < 0.5 ? a.blurStyle : b.blurStyle};
}

BoxDecoration BoxDecoration::lerp(const BoxDecoration& a, const BoxDecoration& b, double t) {
  BoxDecoration r = t < 0.5 ? a : b;
  if (a.color || b.color)
    r.color = Color::lerp(a.color.value_or(Color::transparent()), b.color.value_or(Color::transparent()), t);
  if (a.borderRadius || b.borderRadius)
    r.borderRadius = BorderRadius::lerp(a.borderRadius.value_or(BorderRadius{}), b.borderRadius.value_or(BorderRadius{}), t);
  if (a.boxShadow.size() == b.boxShadow.size()) {
    r.boxShadow.clear();
    for (std::size_t i = 0; i < a.boxShadow.size(); ++i) r.boxShadow.push_back(BoxShadow::lerp(a.boxShadow[i], b.boxShadow[i], t));
  }
  return r;
}

namespace {
RRect shapeOf(const BoxDecoration& d, const Rect& rect) {
  if (d.shape == BoxShape::circle) {
    const double r = std::min(rect.width(), rect.height()) / 2;
    return RRect::fromRectAndRadius(Rect::fromCenter(rect.center(), 2 * r, 2 * r), Radius::circular(r));
  }
  return d.borderRadius ? d.borderRadius->toRRect(rect) : RRect::fromRect(rect);
}
}  // namespace

bool BoxDecoration::hitTest(Size size, Offset position) const {
  const Rect r = Rect::fromLTWH(0, 0, size.width, size.height);
  if (shape == BoxShape::circle) return (position - r.center()).distance() <= std::min(size.width, size.height) / 2;
  if (borderRadius) return borderRadius->toRRect(r).contains(position);
  return r.contains(position);
}

void paintDecoration(Canvas& canvas, const Rect& rect, const BoxDecoration& d, TextDirection direction) {
  const RRect shape = shapeOf(d, rect);
  // An opaque fill hides the middle of the shadows under it.
  Rect occluded;
  const bool opaqueFill =
      !d.backgroundBlendMode &&
      (d.gradient ? std::visit([](const auto& g) {
                      return std::all_of(g.colors.begin(), g.colors.end(), [](Color c) { return c.isOpaque(); });
                    }, *d.gradient)
                  : (d.color && d.color->isOpaque()));
  if (opaqueFill) {
    const double r = std::max({shape.topLeft.x, shape.topLeft.y, shape.topRight.x, shape.topRight.y, shape.bottomRight.x,
                               shape.bottomRight.y, shape.bottomLeft.x, shape.bottomLeft.y});
    occluded = shape.rect.deflate(r + 1);
    if (occluded.isEmpty()) occluded = {};
  }
  for (const auto& s : d.boxShadow) {
    if (s.blurStyle == BlurStyle::inner) continue;
    canvas.drawShadow(shape, ShadowSpec{s.color, s.offset, s.blurSigma(), s.spreadRadius, false, occluded});
  }
  if (d.color || d.gradient) {
    Paint p;
    if (d.color) p.color = *d.color;
    if (d.gradient) {
      p.color = Color::black();
      p.shader = createShader(*d.gradient, rect, direction);
    }
    if (d.backgroundBlendMode) p.blendMode = *d.backgroundBlendMode;
    if (shape.isRect()) {
      canvas.drawRect(rect, p);
    } else {
      canvas.drawRRect(shape, p);
    }
  }
  for (const auto& s : d.boxShadow) {
    if (s.blurStyle != BlurStyle::inner) continue;
    canvas.drawShadow(shape, ShadowSpec{s.color, s.offset, s.blurSigma(), s.spreadRadius, true});
  }
  if (d.border) {
    const Border& b = *d.border;
    if (b.isUniform()) {
      if (b.top.style == BorderStyle::none || b.top.width <= 0) return;
      const double w = b.top.width;
      const RRect inner = shape.deflate(w);
      if (inner.rect.isEmpty()) {
        canvas.drawRRect(shape, Paint::fill(b.top.color));
      } else {
        canvas.drawDRRect(shape, inner, Paint::fill(b.top.color));
      }
      return;
    }
    // Sides of different colours or widths: one trapezoid per side.
    const EdgeInsets w = b.dimensions();
    const Rect in = w.deflateRect(rect);
    auto side = [&](const BorderSide& s, std::vector<Offset> pts) {
      if (s.style == BorderStyle::none || s.width <= 0) return;
      Path p;
      p.addPolygon(pts, true);
      canvas.save();
      canvas.clipRRect(shape);
      canvas.drawPath(p, Paint::fill(s.color));
      canvas.restore();
    };
    side(b.top, {rect.topLeft(), rect.topRight(), in.topRight(), in.topLeft()});
    side(b.right, {rect.topRight(), rect.bottomRight(), in.bottomRight(), in.topRight()});
    side(b.bottom, {rect.bottomRight(), rect.bottomLeft(), in.bottomLeft(), in.bottomRight()});
    side(b.left, {rect.bottomLeft(), rect.topLeft(), in.topLeft(), in.bottomLeft()});
  }
}

}  // namespace tarvik::engine
