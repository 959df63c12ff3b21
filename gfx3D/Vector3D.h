// Points and directions of the 3D engine, in double precision and in the
// single precision that meshes store their vertices and normals in.
//
// Points are row vectors: a matrix moves a point p to p·M, reading the
// translation from elements 12, 13 and 14. Every operation writes its result
// into the receiver and takes its operands as arguments, so a caller keeps
// its values where they live and no operation allocates. The receiver may
// also be one of the operands. Float results are worked out in double and
// rounded once when stored.
#pragma once

#include "com/ovrin.h"
#include "gfx3D/forward.h"

namespace ovrin::gfx3D {

struct Vector3Df {
  float x;
  float y;
  float z;

  void Add(const Vector3Df& vector1, const Vector3Df& vector2);
  void Subtract(const Vector3Df& vector1, const Vector3Df& vector2);
  void Scale(const Vector3Df& vector1, float s);
  double DotProduct(const Vector3Df& vector2) const;
  void CrossProduct(const Vector3Df& vector1, const Vector3Df& vector2);
  void MultMatrix(const Vector3Df& source, const Matrix& matrix);
  // False, leaving the receiver as it was, when the matrix's 3×3 block is
  // singular: no vector maps onto source then, or a whole line of them does.
  bool DivideMatrix(const Vector3Df& source, const Matrix& matrix);
  // The zero vector stays the zero vector.
  void Normalize(const Vector3Df& source);
  float GetLength() const;
  float GetLengthApprox() const;
};

struct Vector3D {
  double x;
  double y;
  double z;

  void Add(const Vector3D& vector1, const Vector3D& vector2);
  void Subtract(const Vector3D& vector1, const Vector3D& vector2);
  void Scale(const Vector3D& vector1, double s);
  double DotProduct(const Vector3D& vector2) const;
  double DotProductf(const Vector3Df& vector2) const;
  void CrossProduct(const Vector3D& vector1, const Vector3D& vector2);
  // Affine only: elements 3, 7, 11 and 15 are not read, nothing is divided by w.
  void MultMatrix(const Vector3D& source, const Matrix& matrix);
  void MultMatrixf(const Vector3Df& source, const Matrix& matrix);
  // The vector that MultMatrix by the same matrix turns into source. False,
  // leaving the receiver as it was, when the 3×3 block is singular.
  bool DivideMatrix(const Vector3D& source, const Matrix& matrix);
  // The zero vector stays the zero vector.
  void Normalize(const Vector3D& source);
  double GetLength() const;
  // Without a square root: the largest magnitude plus half the smallest.
  double GetLengthApprox() const;
};

static_assert(sizeof(Vector3Df) == 12 && offsetof(Vector3Df, z) == 8,
              "Vector3Df is three 32-bit floats");
static_assert(sizeof(Vector3D) == 24 && alignof(Vector3D) == 8 && offsetof(Vector3D, z) == 16,
              "Vector3D is three 8-aligned doubles");

}  // namespace ovrin::gfx3D
