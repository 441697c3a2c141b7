#pragma once

#include "engine/foundation/geometry.hpp"

#include <array>
#include <optional>

namespace tarvik::engine {

/// A 4x4 matrix in column-major order acting on column vectors (x, y, z, 1). Points of
/// the drawing plane have z = 0, so a matrix maps them through the projective 3x3 matrix
/// of its rows and columns 0, 1 and 3; a perspective entry in row 3 makes that map
/// projective.
class Matrix4 {
 public:
  Matrix4() : m_{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1} {}
  static Matrix4 identity() { return {}; }
  static Matrix4 fromColumnMajor(const std::array<double, 16>& values);
  static Matrix4 translationValues(double x, double y, double z = 0);
  static Matrix4 diagonal3Values(double x, double y, double z = 1);
  static Matrix4 rotationZ(double radians);
  static Matrix4 rotationX(double radians);
  static Matrix4 rotationY(double radians);
  static Matrix4 skew(double alpha, double beta);

  double entry(int row, int col) const { return m_[col * 4 + row]; }
  void setEntry(int row, int col, double v) { m_[col * 4 + row] = v; }
  const std::array<double, 16>& storage() const { return m_; }

  Matrix4 operator*(const Matrix4& other) const;
  bool operator==(const Matrix4&) const = default;

  /// In-place post-multiplications (the new operation applies first to points).
  Matrix4& translate(double x, double y, double z = 0);
  Matrix4& scale(double x, double y, double z = 1);
  Matrix4& rotateZ(double radians);
  Matrix4& multiply(const Matrix4& other);

  bool isIdentity() const;
  /// True when the map of the drawing plane is a 2D affine transform.
  bool isAffine2D() const;
  /// Translation only (in the drawing plane).
  bool isTranslationOnly() const;
  /// The translation part when the matrix is a pure translation in the plane.
  std::optional<Offset> asTranslation() const;
  double determinant() const;
  std::optional<Matrix4> inverted() const;

  /// Maps a point of the plane, with the perspective divide.
  Offset transformPoint(Offset p) const;
  /// The bounding rectangle of a mapped rectangle.
  Rect transformRect(const Rect& r) const;
  /// The point of the plane that maps to `p`, when there is one (hit testing through
  /// perspective).
  std::optional<Offset> inverseTransformPoint(Offset p) const;
  /// Row-major 3x3 projective matrix of the plane map (rows and columns 0, 1, 3).
  std::array<double, 9> toProjective3x3() const;
  /// The 2D affine parts xx, yx, xy, yy, x0, y0 (Cairo order).
  std::array<double, 6> toAffine2D() const;
  /// Largest factor by which the plane map can stretch a length (for raster resolution).
  double maxScaleFactor() const;

  static Matrix4 lerp(const Matrix4& a, const Matrix4& b, double t);

 private:
  std::array<double, 16> m_;
};

}  // namespace tarvik::engine
