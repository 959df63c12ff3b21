// Parametric lines and implicit planes.
//
// A plane (a, b, c, d) is the set a·x + b·y + c·z + d = 0, and a point lies on
// its inner side where the sum is ≥ 0. Frustum and picking planes are built
// with their normals pointing into the volume, so a point is inside the volume
// when it is inside every plane.
#pragma once

#include "com/ovrin.h"
#include "gfx3D/Vector3D.h"
#include "gfx3D/forward.h"

namespace ovrin::gfx3D {

// The points p0 + t·delta for every real t; delta is not normalised.
struct Line {
  Vector3D p0;
  Vector3D delta;
};

struct Plane {
  union {
    struct {
      double a;
      double b;
      double c;
    };
    Vector3D normal;
  };
  double d;

  // The plane through three points with a unit normal along (v3 − v1) × (v2 − v1),
  // so the order of the points decides the inner side. Collinear points give
  // the zero normal and d = 0.
  void FromPoints(const Vector3D& v1, const Vector3D& v2, const Vector3D& v3);
  void FromPointsf(const Vector3Df& v1, const Vector3Df& v2, const Vector3Df& v3);
  // Keeps the normal as given, unit or not.
  void FromPointNormal(const Vector3D& normal, const Vector3D& point);
  // Moves the plane along with the points that a matrix P maps when given the
  // transpose of P's inverse; given the transpose of P itself, moves it into
  // the space that P maps from. The normal is not renormalised.
  void MultMatrix(const Plane& source, const Matrix& inverseTranspose);
  // False, leaving result as it was, when the line runs parallel to the plane
  // without lying in it. A line lying in the plane meets it at its p0.
  bool IntersectLine(const Line& line, Vector3D& result) const;
  bool IntersectLinef(const Line& line, Vector3Df& result) const;
};

static_assert(sizeof(Line) == 48 && offsetof(Line, delta) == 24, "Line is two Vector3D");
static_assert(sizeof(Plane) == 32 && offsetof(Plane, normal) == 0 && offsetof(Plane, d) == 24,
              "Plane is the normal's three doubles and d");

}  // namespace ovrin::gfx3D
