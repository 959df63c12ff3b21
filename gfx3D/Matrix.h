// The engine's transforms: 4×4 double matrices applied to row vectors.
//
// Element m[r][c] is array[r·4 + c]. A point maps to (x, y, z, 1)·M, so rows
// 0 to 2 hold the images of the three axes and row 3 the translation, and
// A·B applies A first. Every matrix the engine builds is affine (elements 3,
// 7 and 11 zero, 15 one), which is why Multiply skips the fourth column.
// Receivers may also be operands.
#pragma once

#include "com/ovrin.h"
#include "gfx3D/forward.h"

namespace ovrin::gfx3D {

struct Matrix {
  union {
    double array[16];
    double m[4][4];
  };

  void Identity();
  void Transpose(const Matrix& source);
  // a·b, both read as affine matrices.
  void Multiply(const Matrix& a, const Matrix& b);
  // R(quat), the quaternion taken as given (not normalised).
  void RotationQuaternion(const Quaternion& quat);
  // Each of these applies its transform after the existing one: this = this·X.
  void Translate(double tx, double ty, double tz);
  void Scale(double sx, double sy, double sz);
  void Rotate(const Quaternion& quat);
  double Determinant() const;
  // The inverse of the full 4×4 source; the identity when |det| < 1e-8.
  void Inverse(const Matrix& source);
  // The yaw, pitch and roll of a rotation matrix built by RotationQuaternion.
  void ToEuler(Euler& euler) const;
  // The matrix read as a quaternion (Quaternion::RotationMatrix of it).
  void GetQuaternion(Quaternion& quat) const;
};

static_assert(sizeof(Matrix) == 128 && alignof(Matrix) == 8, "Matrix is 16 doubles");

}  // namespace ovrin::gfx3D
