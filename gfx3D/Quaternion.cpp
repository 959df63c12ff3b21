/*
 * Builds, combines and interpolates unit quaternions, converts them to and from Euler angles,
 * directions and matrices, and registers both types with the component runtime. Single-axis
 * rotations come from one helper, and the Rotate methods put such a rotation on the left of the
 * current value. Results are assembled as a whole before being assigned, which is what lets a
 * receiver also be an operand. Apart from Normalize and RotationYawPitchRoll nothing rescales to
 * unit length, while the conversions to angles and directions assume it.
 */
#include "gfx3D/Quaternion.h"

#include <cmath>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx3D/Matrix.h"

namespace ovrin::gfx3D {

namespace {

// Beyond this |sin pitch| yaw and roll turn about the same axis.
constexpr double poleSine = 0.999995;

constexpr double halfPi = 1.5707963267948966;

// One of the three single-axis rotations, chosen by which component carries the sine.
Quaternion AxisRotation(double Quaternion::*component, double angle) {
  // A rotation by an angle stores the cosine and sine of half of it: 90° about y is (0.7071, 0,
  // 0.7071, 0).
  Quaternion rotation = {std::cos(angle / 2), 0, 0, 0};
  rotation.*component = std::sin(angle / 2);
  return rotation;
}

// With row vectors the left factor acts first, so rotation takes effect before what quat already
// holds. Here quat is both operand and receiver, which Multiply allows.
void PreMultiply(Quaternion& quat, const Quaternion& rotation) { quat.Multiply(rotation, quat); }

}  // namespace

void Euler::Add(const Euler& e1, const Euler& e2) {
  *this = {e1.yaw + e2.yaw, e1.pitch + e2.pitch, e1.roll + e2.roll};
}

// The product Roll ⊗ Pitch ⊗ Yaw written out, with the zero terms of the single-axis factors
// dropped. RotationYawPitchRoll reaches the same rotation by multiplying step by step; keep the
// two in the same order.
void Euler::ToQuaternion(Quaternion& quat) const {
  const double cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
  const double cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
  const double cr = std::cos(roll / 2), sr = std::sin(roll / 2);
  quat = {cr * cp * cy - sr * sp * sy, cr * sp * cy - sr * cp * sy, cr * cp * sy + sr * sp * cy,
          sr * cp * cy + cr * sp * sy};
}

// Away from the poles, yaw and pitch come from the image of the z axis and
// roll is what is left of the rotation once they are taken out. At a pole
// q = Roll(roll) ⊗ Pitch(±π/2) ⊗ Yaw(yaw) only fixes yaw ± roll (+ at the
// north pole, − at the south), which goes whole into yaw.
void Euler::FromQuaternion(const Quaternion& quat) {
  const double w = quat.w, x = quat.x, y = quat.y, z = quat.z;
  // The y component of the z axis's image, equal to sin(pitch) only for a unit quaternion.
  const double sinPitch = 2 * (y * z + w * x);
  // The limit lies about 0.18° from the pole. Inside it pitch snaps to exactly ±π/2.
  if (std::fabs(sinPitch) > poleSine) {
    const double k = std::sin(halfPi / 2);
    const double north = sinPitch > 0 ? 1 : -1;
    // At a pole the two sums are the sine and cosine of half the combined angle. Pitch 90° with
    // yaw 30° and roll 20° comes back as yaw 50°, roll 0; at pitch −90° the yaw is 10°. Doubling
    // atan2 spans ±2π, so this yaw, like the roll further down, may pass ±π.
    yaw = 2 * std::atan2(k * y + north * k * z, k * w + north * k * x);
    pitch = north * halfPi;
    roll = 0;
    return;
  }
  const double zImageX = 2 * (x * z - w * y);
  const double zImageZ = 1 - 2 * (x * x + y * y);
  // A positive yaw swings the z axis towards −x, hence the minus sign.
  yaw = -std::atan2(zImageX, zImageZ);
  // The root is the cosine of pitch and is not negative, which keeps pitch within ±π/2. Unlike
  // asin, atan2 accepts a sine that rounding has pushed past 1.
  pitch = std::atan2(sinPitch, std::sqrt(zImageX * zImageX + zImageZ * zImageZ));
  const double cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
  const double cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
  // These are the z and w components that Divide would give for quat over Pitch ⊗ Yaw, the
  // quaternion YawPitch builds. What remains is a pure roll, so its half angle is atan2(z, w).
  roll = 2 * std::atan2(cp * cy * z + sp * cy * y - cp * sy * x - sp * sy * w,
                        cp * cy * w + sp * cy * x + cp * sy * y + sp * sy * z);
}

void Quaternion::Identity() { *this = {1, 0, 0, 0}; }

void Quaternion::Normalize(const Quaternion& source) {
  const double length = std::sqrt(source.w * source.w + source.x * source.x +
                                  source.y * source.y + source.z * source.z);
  // Dividing by a zero length would fill the components with NaN.
  if (length == 0) {
    *this = {0, 0, 0, 0};
    return;
  }
  *this = {source.w / length, source.x / length, source.y / length, source.z / length};
}

// The order of the operands matters: swapping them flips the sign of the cross terms, such as y·z
// and z·y in x.
void Quaternion::Multiply(const Quaternion& q1, const Quaternion& q2) {
  *this = {q1.w * q2.w - q1.x * q2.x - q1.y * q2.y - q1.z * q2.z,
           q1.w * q2.x + q1.x * q2.w + q1.y * q2.z - q1.z * q2.y,
           q1.w * q2.y - q1.x * q2.z + q1.y * q2.w + q1.z * q2.x,
           q1.w * q2.z + q1.x * q2.y - q1.y * q2.x + q1.z * q2.w};
}

// For a unit q2 this takes off a right-hand factor: (a ⊗ b) divided by b is a again, and Yaw(90°)
// divided by Yaw(30°) is Yaw(60°).
void Quaternion::Divide(const Quaternion& q1, const Quaternion& q2) {
  *this = {q1.w * q2.w + q1.x * q2.x + q1.y * q2.y + q1.z * q2.z,
           q1.x * q2.w - q1.w * q2.x - q1.y * q2.z + q1.z * q2.y,
           q1.y * q2.w - q1.w * q2.y + q1.x * q2.z - q1.z * q2.x,
           q1.z * q2.w - q1.w * q2.z - q1.x * q2.y + q1.y * q2.x};
}

// For a unit source, source ⊗ inverse is (−1, 0, 0, 0) rather than the value Identity sets. Both
// stand for no rotation, so a test against the identity has to accept either sign.
void Quaternion::Inverse(const Quaternion& source) {
  *this = {-source.w, source.x, source.y, source.z};
}

// With the axis (0, 1, 0) this equals Yaw(angle).
void Quaternion::RotationAxis(const Vector3Df& axis, sys::Degrees angle) {
  const double s = std::sin(angle / 2);
  *this = {std::cos(angle / 2), axis.x * s, axis.y * s, axis.z * s};
}

// These three replace the whole orientation; RotateYaw, RotatePitch and RotateRoll add to it.
void Quaternion::Yaw(sys::Degrees angle) { *this = AxisRotation(&Quaternion::y, angle); }
void Quaternion::Pitch(sys::Degrees angle) { *this = AxisRotation(&Quaternion::x, angle); }
void Quaternion::Roll(sys::Degrees angle) { *this = AxisRotation(&Quaternion::z, angle); }

// The product written out has unit length up to rounding, since its squares sum to (cp² +
// sp²)·(cy² + sy²) = 1.
void Quaternion::YawPitch(sys::Degrees yaw, sys::Degrees pitch) {
  const double cy = std::cos(yaw / 2), sy = std::sin(yaw / 2);
  const double cp = std::cos(pitch / 2), sp = std::sin(pitch / 2);
  *this = {cp * cy, sp * cy, cp * sy, sp * sy};
}

void Quaternion::RotationYawPitchRoll(const Euler& euler) {
  // Starts from the rightmost factor and adds pitch, then roll, on the left. Applied to a row
  // vector, roll therefore acts first and yaw last.
  Quaternion product = AxisRotation(&Quaternion::y, euler.yaw);
  PreMultiply(product, AxisRotation(&Quaternion::x, euler.pitch));
  PreMultiply(product, AxisRotation(&Quaternion::z, euler.roll));
  Normalize(product);
}

// Undoes ToDirection apart from roll, which is left at none. Only ratios enter, so direction need
// not be unit length, and (0, 0, 0) gives the identity. For (1, 0, 0) yaw is −90° and pitch 0, and
// ToDirection on the result returns (1, 0, 0).
void Quaternion::RotationDirection(const Vector3D& direction) {
  const double yaw = -std::atan2(direction.x, direction.z);
  const double pitch =
      std::atan2(direction.y, std::sqrt(direction.x * direction.x + direction.z * direction.z));
  YawPitch(yaw, pitch);
}

void Quaternion::ToDirection(Vector3D& direction) const {
  direction = {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)};
}

// Reads w off the trace when the trace is positive, so that |w| ≥ 1/2 and
// the divisor is at least 2. Otherwise it starts from the largest diagonal
// element, whose component is then at least 1/2: near a half turn the trace
// is −1 give or take a rounding, and dividing by the root of that rounding
// would leave noise in place of the axis.
void Quaternion::RotationMatrix(const Matrix& m) {
  // For a pure rotation the trace is 4w² − 1, so s below is 4w. Only the upper 3×3 part is read:
  // translation is ignored, but scaling has to be removed beforehand.
  const double trace = m.array[0] + m.array[5] + m.array[10];
  if (trace > 0) {
    const double s = 2 * std::sqrt(trace + 1);
    *this = {s / 4, (m.array[9] - m.array[6]) / s, (m.array[2] - m.array[8]) / s,
             (m.array[4] - m.array[1]) / s};
    return;
  }
  int i = 0;
  if (m.m[0][0] < m.m[1][1]) i = 1;
  if (m.m[2][2] > m.m[i][i]) i = 2;
  // Going round x, y, z in cyclic order keeps the sign of the difference that yields w right for
  // each choice of i.
  const int j = (i + 1) % 3, k = (j + 1) % 3;
  // Here s is four times the chosen component. A half turn about y has the diagonal (−1, 1, −1): i
  // is 1, s is 2·√4 = 4, y becomes 1 and w becomes 0.
  const double s = 2 * std::sqrt(m.m[i][i] - (m.m[j][j] + m.m[k][k]) + 1);
  double vector[3];
  vector[i] = s / 4;
  vector[j] = (m.m[i][j] + m.m[j][i]) / s;
  vector[k] = (m.m[i][k] + m.m[k][i]) / s;
  *this = {(m.m[k][j] - m.m[j][k]) / s, vector[0], vector[1], vector[2]};
}

void Quaternion::Slerp(const Quaternion& from, const Quaternion& to, float t) {
  double cosine = from.w * to.w + from.x * to.x + from.y * to.y + from.z * to.z;
  double toSign = 1;
  // A quaternion and its negation are the same rotation, so turning to round takes the shorter
  // arc. It also keeps omega at or below a quarter turn, leaving a zero sine only where the two
  // ends coincide.
  if (cosine < 0) {
    toSign = -1;
    cosine = -cosine;
  }
  // The arc's sine is tested rather than 1 − cosine: a cosine a hair below 1
  // in extended precision reaches acos as 1, and the arc would be 0 / 0.
  const double omega = cosine < 1 ? std::acos(cosine) : 0;
  const double sinOmega = std::sin(omega);
  // Linear weights are the limit of the sine weights as the arc shrinks to nothing, and they serve
  // when the ends coincide.
  double fromWeight = 1 - double(t), toWeight = t;
  if (sinOmega > 0) {
    // Halfway between the identity and Yaw(90°), omega is 45° and both weights are sin 22.5° / sin
    // 45° = 0.5412, giving (0.9239, 0, 0.3827, 0), which is Yaw(45°).
    fromWeight = std::sin((1 - double(t)) * omega) / sinOmega;
    toWeight = std::sin(double(t) * omega) / sinOmega;
  }
  // Applied after either choice of weights. When the sign was flipped, t = 1 ends at −to, the same
  // rotation as to.
  toWeight *= toSign;
  *this = {fromWeight * from.w + toWeight * to.w, fromWeight * from.x + toWeight * to.x,
           fromWeight * from.y + toWeight * to.y, fromWeight * from.z + toWeight * to.z};
}

// The new turn acts before the existing orientation, so it is about the object's own axis; a turn
// about the fixed axis would go on the right. None of the Rotate methods renormalises, so rounding
// adds up over many calls until Normalize is used.
void Quaternion::RotateYaw(sys::Degrees yaw) {
  PreMultiply(*this, AxisRotation(&Quaternion::y, yaw));
}

void Quaternion::RotatePitch(sys::Degrees pitch) {
  PreMultiply(*this, AxisRotation(&Quaternion::x, pitch));
}

void Quaternion::RotateRoll(sys::Degrees roll) {
  PreMultiply(*this, AxisRotation(&Quaternion::z, roll));
}

// The same as RotateYaw followed by RotatePitch, but with a single product on the current value.
void Quaternion::RotateYawPitch(sys::Degrees yaw, sys::Degrees pitch) {
  Quaternion rotation;
  rotation.YawPitch(yaw, pitch);
  PreMultiply(*this, rotation);
}

}  // namespace ovrin::gfx3D

using namespace ovrin::com;
using namespace ovrin::gfx3D;

namespace {

void RegisterEuler(Module* module) {
  ClassRegistration euler = DeclareRecord<Euler>(structClass, "ovrin::gfx3D::Euler", module);
  euler.Method("Add", "void Add(ovrin::gfx3D::Euler e1, ovrin::gfx3D::Euler e2)",
               MethodThunk<&Euler::Add>::Call);
  // The entry without a name pairs FromQuaternion as setter with ToQuaternion as getter, so an
  // Euler can be written and read as a Quaternion.
  AddProperties(euler.cls, {
      {nullptr, "ovrin::gfx3D::Quaternion", MethodThunk<&Euler::FromQuaternion>::Call,
       MethodThunk<&Euler::ToQuaternion>::Call, nullptr},
  });
  AddDataMembers(euler.cls, {
      OVRIN_MEMBER(Euler, yaw, "ovrin::sys::Degrees"),
      OVRIN_MEMBER(Euler, pitch, "ovrin::sys::Degrees"),
      OVRIN_MEMBER(Euler, roll, "ovrin::sys::Degrees"),
  });
}

// The signatures are plain text that the compiler does not compare with the member functions, so a
// changed parameter has to be changed here as well.
void RegisterQuaternionMethods(const ClassRegistration& quaternion) {
  quaternion.Method("Identity", "void Identity(void)", MethodThunk<&Quaternion::Identity>::Call);
  quaternion.Method("Normalize", "void Normalize(ovrin::gfx3D::Quaternion source)",
                    MethodThunk<&Quaternion::Normalize>::Call);
  quaternion.Method("Multiply",
                    "void Multiply(ovrin::gfx3D::Quaternion q1, ovrin::gfx3D::Quaternion q2)",
                    MethodThunk<&Quaternion::Multiply>::Call);
  quaternion.Method("Divide",
                    "void Divide(ovrin::gfx3D::Quaternion q1, ovrin::gfx3D::Quaternion q2)",
                    MethodThunk<&Quaternion::Divide>::Call);
  quaternion.Method("Inverse", "void Inverse(ovrin::gfx3D::Quaternion source)",
                    MethodThunk<&Quaternion::Inverse>::Call);
  quaternion.Method("RotationAxis",
                    "void RotationAxis(ovrin::gfx3D::Vector3Df axis, ovrin::sys::Degrees angle)",
                    MethodThunk<&Quaternion::RotationAxis>::Call);
  quaternion.Method("Yaw", "void Yaw(ovrin::sys::Degrees angle)",
                    MethodThunk<&Quaternion::Yaw>::Call);
  quaternion.Method("Pitch", "void Pitch(ovrin::sys::Degrees angle)",
                    MethodThunk<&Quaternion::Pitch>::Call);
  quaternion.Method("Roll", "void Roll(ovrin::sys::Degrees angle)",
                    MethodThunk<&Quaternion::Roll>::Call);
  quaternion.Method("YawPitch", "void YawPitch(ovrin::sys::Degrees yaw, ovrin::sys::Degrees pitch)",
                    MethodThunk<&Quaternion::YawPitch>::Call);
  quaternion.Method("RotationYawPitchRoll",
                    "void RotationYawPitchRoll(ovrin::gfx3D::Euler euler)",
                    MethodThunk<&Quaternion::RotationYawPitchRoll>::Call);
  quaternion.Method("RotationDirection", "void RotationDirection(ovrin::gfx3D::Vector3D direction)",
                    MethodThunk<&Quaternion::RotationDirection>::Call);
  quaternion.Method("ToDirection", "void ToDirection(ovrin::gfx3D::Vector3D direction)",
                    MethodThunk<&Quaternion::ToDirection>::Call);
  quaternion.Method("RotationMatrix", "void RotationMatrix(ovrin::gfx3D::Matrix m)",
                    MethodThunk<&Quaternion::RotationMatrix>::Call);
  quaternion.Method(
      "Slerp",
      "void Slerp(ovrin::gfx3D::Quaternion from, ovrin::gfx3D::Quaternion to, float t)",
      MethodThunk<&Quaternion::Slerp>::Call);
  quaternion.Method("RotateYaw", "void RotateYaw(ovrin::sys::Degrees yaw)",
                    MethodThunk<&Quaternion::RotateYaw>::Call);
  quaternion.Method("RotatePitch", "void RotatePitch(ovrin::sys::Degrees pitch)",
                    MethodThunk<&Quaternion::RotatePitch>::Call);
  quaternion.Method("RotateRoll", "void RotateRoll(ovrin::sys::Degrees roll)",
                    MethodThunk<&Quaternion::RotateRoll>::Call);
  quaternion.Method("RotateYawPitch",
                    "void RotateYawPitch(ovrin::sys::Degrees yaw, ovrin::sys::Degrees pitch)",
                    MethodThunk<&Quaternion::RotateYawPitch>::Call);
}

void RegisterQuaternion(Module* module) {
  ClassRegistration quaternion =
      DeclareRecord<Quaternion>(structClass, "ovrin::gfx3D::Quaternion", module);
  RegisterQuaternionMethods(quaternion);
  // Listed with w first, as the struct lays them out.
  AddDataMembers(quaternion.cls, {
      OVRIN_MEMBER(Quaternion, w, "double"),
      OVRIN_MEMBER(Quaternion, x, "double"),
      OVRIN_MEMBER(Quaternion, y, "double"),
      OVRIN_MEMBER(Quaternion, z, "double"),
  });
}

}  // namespace

// Each type names the other in its signatures, so whichever is registered first mentions one that
// is still to come.
void RegisterModule_Quaternion(Module* module) {
  RegisterEuler(module);
  RegisterQuaternion(module);
}

// The registration keeps no globals to clear.
void UnregisterModule_Quaternion(Module*) {}
