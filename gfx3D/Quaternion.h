// Orientations as quaternions, and the yaw, pitch and roll that users see.
//
// Yaw turns about the y axis, pitch about x, roll about z. The rotation
// matrix of a product is the product of the matrices in the same order,
// R(q1 ⊗ q2) = R(q1)·R(q2), so with row vectors q1 ⊗ q2 applies q1 first.
// An Euler triple stands for Roll ⊗ Pitch ⊗ Yaw. Angles are Degrees, whose
// values are held in radians. Receivers may also be operands.
#pragma once

#include "com/ovrin.h"
#include "gfx3D/Vector3D.h"
#include "gfx3D/forward.h"
#include "sys/units.h"

namespace ovrin::gfx3D {

struct Euler {
  sys::Degrees yaw;
  sys::Degrees pitch;
  sys::Degrees roll;

  // Component by component, without wrapping.
  void Add(const Euler& e1, const Euler& e2);
  // Roll(roll) ⊗ Pitch(pitch) ⊗ Yaw(yaw).
  void ToQuaternion(Quaternion& quat) const;
  // At the poles (pitch ±π/2) yaw and roll turn about the same axis; the
  // whole turn goes into yaw and roll is 0.
  void FromQuaternion(const Quaternion& quat);
};

struct Quaternion {
  double w;
  double x;
  double y;
  double z;

  void Identity();
  // The zero quaternion stays the zero quaternion.
  void Normalize(const Quaternion& source);
  // The Hamilton product q1 ⊗ q2.
  void Multiply(const Quaternion& q1, const Quaternion& q2);
  // q1 ⊗ conjugate(q2), without dividing by q2's squared length.
  void Divide(const Quaternion& q1, const Quaternion& q2);
  // (−w, x, y, z): the negated conjugate, the same rotation as the conjugate.
  void Inverse(const Quaternion& source);
  // The axis is used as given, so a non-unit axis gives a non-unit quaternion.
  void RotationAxis(const Vector3Df& axis, sys::Degrees angle);
  void Yaw(sys::Degrees angle);
  void Pitch(sys::Degrees angle);
  void Roll(sys::Degrees angle);
  // Pitch(pitch) ⊗ Yaw(yaw).
  void YawPitch(sys::Degrees yaw, sys::Degrees pitch);
  // Roll ⊗ Pitch ⊗ Yaw of the triple, normalised.
  void RotationYawPitchRoll(const Euler& euler);
  // The yaw-pitch rotation that turns the z axis towards direction.
  void RotationDirection(const Vector3D& direction);
  // The image of the z axis.
  void ToDirection(Vector3D& direction) const;
  // The quaternion whose rotation matrix is m (or its negation).
  void RotationMatrix(const Matrix& m);
  // Along the shorter arc; the result is not normalised and t not clamped.
  void Slerp(const Quaternion& from, const Quaternion& to, float t);
  // Each puts the new rotation on the left: this = Yaw(yaw) ⊗ this, and so on.
  void RotateYaw(sys::Degrees yaw);
  void RotatePitch(sys::Degrees pitch);
  void RotateRoll(sys::Degrees roll);
  void RotateYawPitch(sys::Degrees yaw, sys::Degrees pitch);
};

static_assert(sizeof(Euler) == 24 && offsetof(Euler, roll) == 16, "Euler is three angles");
static_assert(sizeof(Quaternion) == 32 && offsetof(Quaternion, w) == 0 &&
                  offsetof(Quaternion, z) == 24,
              "Quaternion is four doubles, w first");

}  // namespace ovrin::gfx3D
