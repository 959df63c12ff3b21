/*
 * Builds planes, moves them through matrices and meets them with lines, then registers Line and
 * Plane with the component runtime. The builders store a normal n and choose d so that n·p + d is
 * 0 at the given point. The intersection divides by n·delta, so the normal's length cancels out
 * and need not be 1. The float versions convert around the double ones, and the registration
 * functions describe the same layout and methods by name.
 */
#include "gfx3D/Plane.h"

#include <initializer_list>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx3D/Matrix.h"

namespace ovrin::gfx3D {

// With v1 = (0, 0, 5), v2 = (1, 0, 5) and v3 = (0, 1, 5) the cross product is (0, 0, −1) and d is
// 5, so the inner side is z ≤ 5. Swapping v2 and v3 flips both signs.
void Plane::FromPoints(const Vector3D& v1, const Vector3D& v2, const Vector3D& v3) {
  Vector3D edge1, edge2, perpendicular;
  edge1.Subtract(v3, v1);
  edge2.Subtract(v2, v1);
  perpendicular.CrossProduct(edge1, edge2);
  normal.Normalize(perpendicular);
  // Needs the finished unit normal: d belongs to that length of normal, not to the raw cross
  // product.
  d = -normal.DotProduct(v1);
}

// Widens before subtracting, so the edges are formed in double precision.
void Plane::FromPointsf(const Vector3Df& v1, const Vector3Df& v2, const Vector3Df& v3) {
  FromPoints({v1.x, v1.y, v1.z}, {v2.x, v2.y, v2.z}, {v3.x, v3.y, v3.z});
}

void Plane::FromPointNormal(const Vector3D& normal, const Vector3D& point) {
  // Computed before the normal is stored, since point may refer to this plane's own normal.
  double constant = -point.DotProduct(normal);
  this->normal = normal;
  d = constant;
}

void Plane::MultMatrix(const Plane& source, const Matrix& inverseTranspose) {
  const double* m = inverseTranspose.array;
  // The plane is a row vector multiplied by a row-major matrix. The copy lets source be this
  // plane. To move points by +5 in z, the transposed inverse holds −5 in element 11; the plane z =
  // 2, (0, 0, 1, −2), then gets d = −5 − 2 = −7, which is z = 7.
  const double row[4] = {source.a, source.b, source.c, source.d};
  double moved[4];
  for (int column = 0; column < 4; column++)
    moved[column] = row[0] * m[column] + row[1] * m[4 + column] + row[2] * m[8 + column] +
                    row[3] * m[12 + column];
  a = moved[0];
  b = moved[1];
  c = moved[2];
  d = moved[3];
}

// Each component is one quotient over the common denominator n·delta, which
// keeps the point on the plane to within one rounding even for a long delta.
bool Plane::IntersectLine(const Line& line, Vector3D& result) const {
  const Vector3D& p = line.p0;
  const Vector3D& delta = line.delta;
  double denominator = normal.DotProduct(delta);
  // Only an exact zero counts as parallel; a nearly parallel line yields a very distant point. The
  // line has no ends, so the meeting point may also lie behind p0.
  if (denominator == 0) {
    if (normal.DotProduct(p) + d != 0) return false;
    result = p;
    return true;
  }
  // This is p0 + t·delta with t = −(n·p0 + d) / (n·delta), put over one denominator; the terms
  // that cancel in each component are left out. For z = 5, p0 = (1, 2, 0) and delta = (0, 0, 2), z
  // is −2·(−5) / 2 = 5 while x and y stay 1 and 2.
  result = {(p.x * (b * delta.y + c * delta.z) - delta.x * (b * p.y + c * p.z + d)) / denominator,
            (p.y * (a * delta.x + c * delta.z) - delta.y * (a * p.x + c * p.z + d)) / denominator,
            (p.z * (a * delta.x + b * delta.y) - delta.z * (a * p.x + b * p.y + d)) / denominator};
  return true;
}

// Solves in double and narrows only the final point; a miss leaves result untouched.
bool Plane::IntersectLinef(const Line& line, Vector3Df& result) const {
  Vector3D point;
  if (!IntersectLine(line, point)) return false;
  result = {static_cast<float>(point.x), static_cast<float>(point.y), static_cast<float>(point.z)};
  return true;
}

}  // namespace ovrin::gfx3D

using namespace ovrin::com;
using namespace ovrin::gfx3D;

namespace {

void RegisterLine(Module* module) {
  ClassRegistration line = DeclareRecord<Line>(structClass, "ovrin::gfx3D::Line", module);
  AddDataMembers(line.cls, {
      OVRIN_MEMBER(Line, p0, "ovrin::gfx3D::Vector3D"),
      OVRIN_MEMBER(Line, delta, "ovrin::gfx3D::Vector3D"),
  });
}

// The normal's storage is seen both as the three numbers a, b, c and as one
// vector: a union of an anonymous struct and `normal`.
DataMember* NormalUnion() {
  DataMember* components = oMember_New(structMember, publicAccess);
  for (const char* name : {"a", "b", "c"})
    oMember_AddDataMember(components, name, "double", sizeof(double), alignof(double),
                          publicAccess);
  // The union holds the struct and the vector side by side, so a, b and c name the same storage as
  // normal's x, y and z. The caller has to attach the returned member to a class.
  DataMember* normal = oMember_New(unionMember, publicAccess);
  oMember_AddMember(normal, components);
  oMember_AddDataMember(normal, "normal", "ovrin::gfx3D::Vector3D", sizeof(Vector3D),
                        alignof(Vector3D), publicAccess);
  return normal;
}

void RegisterPlane(Module* module) {
  ClassRegistration plane = DeclareRecord<Plane>(structClass, "ovrin::gfx3D::Plane", module);
  // Without a class there is nothing to attach the union to, so it is not built.
  if (!plane.cls) return;
  plane.Method("FromPoints",
               "void FromPoints(ovrin::gfx3D::Vector3D v1, ovrin::gfx3D::Vector3D v2, "
               "ovrin::gfx3D::Vector3D v3)",
               MethodThunk<&Plane::FromPoints>::Call);
  plane.Method("FromPointsf",
               "void FromPointsf(ovrin::gfx3D::Vector3Df v1, ovrin::gfx3D::Vector3Df v2, "
               "ovrin::gfx3D::Vector3Df v3)",
               MethodThunk<&Plane::FromPointsf>::Call);
  plane.Method("FromPointNormal",
               "void FromPointNormal(ovrin::gfx3D::Vector3D normal, ovrin::gfx3D::Vector3D point)",
               MethodThunk<&Plane::FromPointNormal>::Call);
  plane.Method("MultMatrix",
               "void MultMatrix(ovrin::gfx3D::Plane source, ovrin::gfx3D::Matrix inverseTranspose)",
               MethodThunk<&Plane::MultMatrix>::Call);
  plane.Method("IntersectLine",
               "bool IntersectLine(ovrin::gfx3D::Line line, ovrin::gfx3D::Vector3D result)",
               MethodThunk<&Plane::IntersectLine>::Call);
  plane.Method("IntersectLinef",
               "bool IntersectLinef(ovrin::gfx3D::Line line, ovrin::gfx3D::Vector3Df result)",
               MethodThunk<&Plane::IntersectLinef>::Call);
  // Added ahead of d, following the order in memory: the normal at offset 0, d at 24.
  oClass_AddMember(plane.cls, NormalUnion());
  AddDataMembers(plane.cls, {OVRIN_MEMBER(Plane, d, "double")});
}

}  // namespace

void RegisterModule_Plane(Module* module) {
  RegisterLine(module);
  RegisterPlane(module);
}

// The registration keeps no globals to clear.
void UnregisterModule_Plane(Module*) {}
