#include "engine/foundation/matrix4.hpp"

#include <cmath>

namespace tarvik::engine {

Matrix4 Matrix4::fromColumnMajor(const std::array<double, 16>& values) {
  Matrix4 m;
  m.m_ = values;
  return m;
}

Matrix4 Matrix4::translationValues(double x, double y, double z) {
  Matrix4 m;
  m.m_[12] = x;
  m.m_[13] = y;
  m.m_[14] = z;
  return m;
}

Matrix4 Matrix4::diagonal3Values(double x, double y, double z) {
  Matrix4 m;
  m.m_[0] = x;
  m.m_[5] = y;
  m.m_[10] = z;
  return m;
}

Matrix4 Matrix4::rotationZ(double r) {
  Matrix4 m;
  const double c = std::cos(r), s = std::sin(r);
  m.m_[0] = c;
  m.m_[1] = s;
  m.m_[4] = -s;
  m.m_[5] = c;
  return m;
}

Matrix4 Matrix4::rotationX(double r) {
  Matrix4 m;
  const double c = std::cos(r), s = std::sin(r);
  m.m_[5] = c;
  m.m_[6] = s;
  m.m_[9] = -s;
  m.m_[10] = c;
  return m;
}

Matrix4 Matrix4::rotationY(double r) {
  Matrix4 m;
  const double c = std::cos(r), s = std::sin(r);
  m.m_[0] = c;
  m.m_[2] = -s;
  m.m_[8] = s;
  m.m_[10] = c;
  return m;
}

Matrix4 Matrix4::skew(double alpha, double beta) {
  Matrix4 m;
  m.m_[4] = std::tan(alpha);
  m.m_[1] = std::tan(beta);
  return m;
}

Matrix4 Matrix4::operator*(const Matrix4& o) const {
  Matrix4 r;
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += m_[k * 4 + row] * o.m_[c * 4 + k];
      r.m_[c * 4 + row] = sum;
    }
  }
  return r;
}

Matrix4& Matrix4::multiply(const Matrix4& other) {
  *this = *this * other;
  return *this;
}

Matrix4& Matrix4::translate(double x, double y, double z) {
  for (int row = 0; row < 4; ++row) m_[12 + row] += m_[row] * x + m_[4 + row] * y + m_[8 + row] * z;
  return *this;
}

Matrix4& Matrix4::scale(double x, double y, double z) {
  for (int row = 0; row < 4; ++row) {
    m_[row] *= x;
    m_[4 + row] *= y;
    m_[8 + row] *= z;
  }
  return *this;
}

Matrix4& Matrix4::rotateZ(double radians) { return multiply(rotationZ(radians)); }

bool Matrix4::isIdentity() const { return *this == Matrix4(); }

bool Matrix4::isAffine2D() const { return m_[3] == 0 && m_[7] == 0 && m_[15] == 1; }

bool Matrix4::isTranslationOnly() const {
  return isAffine2D() && m_[0] == 1 && m_[1] == 0 && m_[4] == 0 && m_[5] == 1;
}

std::optional<Offset> Matrix4::asTranslation() const {
  if (!isTranslationOnly()) return std::nullopt;
  return Offset{m_[12], m_[13]};
}

double Matrix4::determinant() const {
  const auto& a = m_;
  const double b00 = a[0] * a[5] - a[1] * a[4];
  const double b01 = a[0] * a[6] - a[2] * a[4];
  const double b02 = a[0] * a[7] - a[3] * a[4];
  const double b03 = a[1] * a[6] - a[2] * a[5];
  const double b04 = a[1] * a[7] - a[3] * a[5];
  const double b05 = a[2] * a[7] - a[3] * a[6];
  const double b06 = a[8] * a[13] - a[9] * a[12];
  const double b07 = a[8] * a[14] - a[10] * a[12];
  const double b08 = a[8] * a[15] - a[11] * a[12];
  const double b09 = a[9] * a[14] - a[10] * a[13];
  const double b10 = a[9] * a[15] - a[11] * a[13];
  const double b11 = a[10] * a[15] - a[11] * a[14];
  return b00 * b11 - b01 * b10 + b02 * b09 + b03 * b08 - b04 * b07 + b05 * b06;
}

std::optional<Matrix4> Matrix4::inverted() const {
  const auto& a = m_;
  const double b00 = a[0] * a[5] - a[1] * a[4];
  const double b01 = a[0] * a[6] - a[2] * a[4];
  const double b02 = a[0] * a[7] - a[3] * a[4];
  const double b03 = a[1] * a[6] - a[2] * a[5];
  const double b04 = a[1] * a[7] - a[3] * a[5];
  const double b05 = a[2] * a[7] - a[3] * a[6];
  const double b06 = a[8] * a[13] - a[9] * a[12];
  const double b07 = a[8] * a[14] - a[10] * a[12];
  const double b08 = a[8] * a[15] - a[11] * a[12];
  const double b09 = a[9] * a[14] - a[10] * a[13];
  const double b10 = a[9] * a[15] - a[11] * a[13];
  const double b11 = a[10] * a[15] - a[11] * a[14];
  const double det = b00 * b11 - b01 * b10 + b02 * b09 + b03 * b08 - b04 * b07 + b05 * b06;
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  const double inv = 1.0 / det;
  Matrix4 r;
  auto& o = r.m_;
  o[0] = (a[5] * b11 - a[6] * b10 + a[7] * b09) * inv;
  o[1] = (-a[1] * b11 + a[2] * b10 - a[3] * b09) * inv;
  o[2] = (a[13] * b05 - a[14] * b04 + a[15] * b03) * inv;
  o[3] = (-a[9] * b05 + a[10] * b04 - a[11] * b03) * inv;
  o[4] = (-a[4] * b11 + a[6] * b08 - a[7] * b07) * inv;
  o[5] = (a[0] * b11 - a[2] * b08 + a[3] * b07) * inv;
  o[6] = (-a[12] * b05 + a[14] * b02 - a[15] * b01) * inv;
  o[7] = (a[8] * b05 - a[10] * b02 + a[11] * b01) * inv;
  o[8] = (a[4] * b10 - a[5] * b08 + a[7] * b06) * inv;
  o[9] = (-a[0] * b10 + a[1] * b08 - a[3] * b06) * inv;
  o[10] = (a[12] * b04 - a[13] * b02 + a[15] * b00) * inv;
  o[11] = (-a[8] * b04 + a[9] * b02 - a[11] * b00) * inv;
  o[12] = (-a[4] * b09 + a[5] * b07 - a[6] * b06) * inv;
  o[13] = (a[0] * b09 - a[1] * b07 + a[2] * b06) * inv;
  o[14] = (-a[12] * b03 + a[13] * b01 - a[14] * b00) * inv;
  o[15] = (a[8] * b03 - a[9] * b01 + a[10] * b00) * inv;
  return r;
}

Offset Matrix4::transformPoint(Offset p) const {
  const double x = m_[0] * p.dx + m_[4] * p.dy + m_[12];
  const double y = m_[1] * p.dx + m_[5] * p.dy + m_[13];
  const double w = m_[3] * p.dx + m_[7] * p.dy + m_[15];
  if (w == 1.0) return {x, y};
  return {x / w, y / w};
}

Rect Matrix4::transformRect(const Rect& r) const {
  if (isTranslationOnly()) return r.shift({m_[12], m_[13]});
  const Offset a = transformPoint(r.topLeft());
  const Offset b = transformPoint(r.topRight());
  const Offset c = transformPoint(r.bottomLeft());
  const Offset d = transformPoint(r.bottomRight());
  return Rect::fromLTRB(std::min({a.dx, b.dx, c.dx, d.dx}), std::min({a.dy, b.dy, c.dy, d.dy}),
                        std::max({a.dx, b.dx, c.dx, d.dx}), std::max({a.dy, b.dy, c.dy, d.dy}));
}

std::array<double, 9> Matrix4::toProjective3x3() const {
  return {m_[0], m_[4], m_[12], m_[1], m_[5], m_[13], m_[3], m_[7], m_[15]};
}

std::array<double, 6> Matrix4::toAffine2D() const { return {m_[0], m_[1], m_[4], m_[5], m_[12], m_[13]}; }

std::optional<Offset> Matrix4::inverseTransformPoint(Offset p) const {
  const auto h = toProjective3x3();
  // Inverse of the 3x3 matrix by its adjugate.
  const double a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7], i = h[8];
  const double A = e * i - f * hh, B = -(d * i - f * g), C = d * hh - e * g;
  const double det = a * A + b * B + c * C;
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  const double D = -(b * i - c * hh), E = a * i - c * g, F = -(a * hh - b * g);
  const double G = b * f - c * e, H = -(a * f - c * d), I = a * e - b * d;
  const double x = (A * p.dx + D * p.dy + G) / det;
  const double y = (B * p.dx + E * p.dy + H) / det;
  const double w = (C * p.dx + F * p.dy + I) / det;
  if (w == 0) return std::nullopt;
  return Offset{x / w, y / w};
}

double Matrix4::maxScaleFactor() const {
  if (isAffine2D()) {
    const double sx = std::hypot(m_[0], m_[1]);
    const double sy = std::hypot(m_[4], m_[5]);
    return std::max(sx, sy);
  }
  const Rect unit = transformRect(Rect::fromLTWH(0, 0, 1, 1));
  return std::max(unit.width(), unit.height());
}

Matrix4 Matrix4::lerp(const Matrix4& a, const Matrix4& b, double t) {
  Matrix4 r;
  for (int k = 0; k < 16; ++k) r.m_[k] = lerpDouble(a.m_[k], b.m_[k], t);
  return r;
}

}  // namespace tarvik::engine
