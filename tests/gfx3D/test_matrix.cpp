/*
 * Checks the matrix, quaternion and Euler arithmetic against results worked out by hand or by a
 * second method, then checks how the same types appear in the runtime's class registry. The
 * helpers at the top build a value in one expression or compare two values element by element, and
 * nearly all tests go through them. Points are row vectors multiplied from the left, so in a
 * product of matrices or quaternions the first operand acts first. Many methods are also called
 * with their own object as an operand, which must give the same result as a separate target. The
 * plain tests share only constants, while MatrixRegistration registers three parts before each of
 * its tests and removes them in reverse order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "com/instance.h"
#include "com/runtimeFiles.h"
#include "gfx3D/Matrix.h"
#include "gfx3D/Quaternion.h"
#include "gfx3D/Vector3D.h"
#include "tests/support/runtime_fixture.h"

using namespace ovrin::com;
using namespace ovrin::gfx3D;

namespace {

constexpr double pi = 3.141592653589793;
constexpr double halfPi = 1.5707963267948966;
// The default margin of the comparing helpers. Passing 0 instead demands exact equality, which the
// tests do for small whole numbers and for in-place calls.
constexpr double tolerance = 1e-12;

// Rows are written as they lie in m, so a translation goes in the fourth row and an affine matrix
// ends its rows with 0, 0, 0, 1.
Matrix FromRows(const double (&rows)[4][4]) {
  Matrix matrix;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) matrix.m[r][c] = rows[r][c];
  return matrix;
}

Matrix IdentityMatrix() {
  Matrix identity;
  identity.Identity();
  return identity;
}

// The full 4×4 product, which Matrix::Multiply leaves out for non-affine matrices.
Matrix FullProduct(const Matrix& a, const Matrix& b) {
  Matrix product;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) {
      product.m[r][c] = 0;
      for (int k = 0; k < 4; k++) product.m[r][c] += a.m[r][k] * b.m[k][c];
    }
  return product;
}

// array is the flat view of m, row by row: a failure at element 13 is m[3][1], the y translation.
void ExpectMatrix(const Matrix& got, const Matrix& expected, double within = tolerance) {
  for (int i = 0; i < 16; i++)
    EXPECT_NEAR(got.array[i], expected.array[i], within) << "element " << i;
}

void ExpectVector(const Vector3D& got, const Vector3D& expected, double within = tolerance) {
  EXPECT_NEAR(got.x, expected.x, within);
  EXPECT_NEAR(got.y, expected.y, within);
  EXPECT_NEAR(got.z, expected.z, within);
}

// Compares the sign as well. Use it where the exact quaternion matters, and ExpectSameRotation
// where q and −q are equally good.
void ExpectQuaternion(const Quaternion& got, const Quaternion& expected,
                      double within = tolerance) {
  EXPECT_NEAR(got.w, expected.w, within);
  EXPECT_NEAR(got.x, expected.x, within);
  EXPECT_NEAR(got.y, expected.y, within);
  EXPECT_NEAR(got.z, expected.z, within);
}

// q and −q are the same rotation.
void ExpectSameRotation(const Quaternion& got, const Quaternion& expected,
                        double within = tolerance) {
  // The four-dimensional dot product is negative when the two quaternions have opposite signs;
  // flipping one then makes the components comparable.
  const double cosine =
      got.w * expected.w + got.x * expected.x + got.y * expected.y + got.z * expected.z;
  const double sign = cosine < 0 ? -1 : 1;
  ExpectQuaternion({sign * got.w, sign * got.x, sign * got.y, sign * got.z}, expected, within);
}

// Angles are compared as plain numbers, without wrapping: −π and π count as different even though
// they turn the same way.
void ExpectEuler(const Euler& got, const Euler& expected, double within = 1e-10) {
  EXPECT_NEAR(got.yaw, expected.yaw, within);
  EXPECT_NEAR(got.pitch, expected.pitch, within);
  EXPECT_NEAR(got.roll, expected.roll, within);
}

Vector3D Apply(const Vector3D& point, const Matrix& matrix) {
  Vector3D image;
  image.MultMatrix(point, matrix);
  return image;
}

Matrix RotationOf(const Quaternion& quat) {
  Matrix rotation;
  rotation.RotationQuaternion(quat);
  return rotation;
}

// A unit quaternion: float axes are a rounding away from unit length.
Quaternion Axis(const Vector3Df& axis, double angle) {
  Quaternion quat;
  quat.RotationAxis(axis, angle);
  quat.Normalize(quat);
  return quat;
}

// The turn of q1 comes first and q2 after it, in step with Matrix::Multiply. Product(pitch, yaw)
// thus pitches before it yaws.
Quaternion Product(const Quaternion& q1, const Quaternion& q2) {
  Quaternion product;
  product.Multiply(q1, q2);
  return product;
}

Quaternion OfEuler(const Euler& euler) {
  Quaternion quat;
  euler.ToQuaternion(quat);
  return quat;
}

// The rotation by `angle` about the unit `axis` as the engine turns row
// vectors, written out independently: row r, the image of axis r, is
// e·cos θ + (e × u)·sin θ + u·(u·e)(1 − cos θ).
Matrix AxisAngleMatrix(const Vector3D& u, double angle) {
  const double c = std::cos(angle), s = std::sin(angle);
  // The loop fills only the upper 3×3 part, so the last row and column must already be those of
  // the identity.
  Matrix matrix = IdentityMatrix();
  const Vector3D axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int r = 0; r < 3; r++) {
    Vector3D turned;
    // The order e × u decides the sense of rotation. For u = y, a quarter turn and e = x it gives
    // x × y = z, so x turns towards z as Yaw does; u × e would turn the other way.
    turned.CrossProduct(axes[r], u);
    const double along = u.DotProduct(axes[r]) * (1 - c);
    matrix.m[r][0] = axes[r].x * c + turned.x * s + u.x * along;
    matrix.m[r][1] = axes[r].y * c + turned.y * s + u.y * along;
    matrix.m[r][2] = axes[r].z * c + turned.z * s + u.z * along;
  }
  return matrix;
}

// A general affine matrix with unequal rows, a translation of (3, −4, 5) and a determinant of
// 2.841. It is far from singular, so Inverse takes its normal path.
const Matrix someAffine = FromRows({{0.8, 0.1, -0.3, 0},
                                    {-0.2, 1.5, 0.4, 0},
                                    {0.5, -0.6, 2, 0},
                                    {3, -4, 5, 1}});

TEST(Matrix, TranslateThenScaleAppliesTheScalingAfter) {
  Matrix matrix;
  matrix.Identity();
  matrix.Translate(1, 2, 3);
  matrix.Scale(2, 2, 2);
  // The point goes to (1, 2, 3) and is then doubled. With the scaling first, the result would be
  // (1, 2, 3).
  ExpectVector(Apply({0, 0, 0}, matrix), {2, 4, 6}, 0);
  ExpectVector(Apply({1, 0, 0}, matrix), {4, 4, 6}, 0);

  Matrix turned;
  turned.Identity();
  Quaternion yaw;
  yaw.Yaw(halfPi);
  // Rotate followed by Translate leaves the offset unturned: x goes to z, then 10 is added on x.
  turned.Rotate(yaw);
  turned.Translate(10, 0, 0);
  ExpectVector(Apply({1, 0, 0}, turned), {10, 0, 1});
}

TEST(Matrix, MultiplyAppliesItsFirstOperandFirst) {
  Quaternion q;
  q.RotationYawPitchRoll({0.4, -0.9, 2.1});
  Matrix rotation = RotationOf(q);
  rotation.Translate(-1, 0.5, 7);
  // Both orders are tried. Because each matrix has a translation as well as a linear part, swapped
  // operands would give a different point.
  const Matrix pairs[][2] = {{someAffine, rotation}, {rotation, someAffine}};
  for (const auto& pair : pairs) {
    Matrix product;
    product.Multiply(pair[0], pair[1]);
    for (const Vector3D& p : {Vector3D{1, 2, 3}, Vector3D{-5, 0, 0.25}})
      ExpectVector(Apply(p, product), Apply(Apply(p, pair[0]), pair[1]), 1e-12);
    // The last column has to be exactly 0 and 1, not merely close, so that repeated products stay
    // affine.
    EXPECT_EQ(product.array[3], 0);
    EXPECT_EQ(product.array[15], 1);
  }
  Matrix inPlace = someAffine;
  // Target and first operand are one object here. Writing elements straight into the target would
  // spoil rows that are still to be read.
  inPlace.Multiply(inPlace, rotation);
  Matrix expected;
  expected.Multiply(someAffine, rotation);
  ExpectMatrix(inPlace, expected, 0);
}

TEST(Matrix, Transpose) {
  Matrix transposed;
  transposed.Transpose(someAffine);
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) EXPECT_EQ(transposed.m[c][r], someAffine.m[r][c]);
  // In place, each pair of elements has to be swapped; copying one over the other would lose half
  // of them.
  transposed.Transpose(transposed);
  ExpectMatrix(transposed, someAffine, 0);
}

TEST(Matrix, DeterminantOfKnownMatrices) {
  // The easy rows: 24 is 2·3·4, which the translation row 7, 8, 9 does not affect; −1 comes from
  // swapping two axes, a mirror image; 0 comes from a second row that is twice the first. The −6
  // matrix has a last column unlike 0, 0, 0, 1 and needs the full 4×4 expansion.
  const struct {
    Matrix matrix;
    double determinant;
  } cases[] = {
      {IdentityMatrix(), 1},
      {FromRows({{2, 0, 0, 0}, {0, 3, 0, 0}, {0, 0, 4, 0}, {7, 8, 9, 1}}), 24},
      {FromRows({{0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}), -1},
      // Not affine; by hand along the last column: 1·det[[1,2,3],[0,1,4],[5,6,0]] = 1.
      {FromRows({{1, 2, 3, 0}, {0, 1, 4, 0}, {5, 6, 0, 0}, {0, 0, 0, 1}}), 1},
      {FromRows({{1, 2, 0, 1}, {0, 1, 1, 0}, {1, 0, 1, 2}, {2, 1, 0, 1}}), -6},
      {FromRows({{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 1}, {5, 0, 2, 1}}), 0},
  };
  for (const auto& c : cases) EXPECT_NEAR(c.matrix.Determinant(), c.determinant, tolerance);
}

TEST(Matrix, InverseTimesMatrixIsTheIdentity) {
  Quaternion q;
  q.RotationYawPitchRoll({1.2, 0.3, -0.8});
  Matrix rotated = RotationOf(q);
  // The scaling gives this matrix the determinant 0.5·2·3 = 3, so a transposed rotation part would
  // not pass as its inverse.
  rotated.Scale(0.5, 2, 3);
  rotated.Translate(4, -2, 9);
  const Matrix matrices[] = {
      someAffine, rotated,
      FromRows({{1, 2, 0, 1}, {0, 1, 1, 0}, {1, 0, 1, 2}, {2, 1, 0, 1}}),  // not affine
  };
  for (const Matrix& matrix : matrices) {
    Matrix inverse;
    inverse.Inverse(matrix);
    // The plain 4×4 product is needed for the matrix that is not affine. Both orders are checked.
    ExpectMatrix(FullProduct(matrix, inverse), IdentityMatrix(), 1e-12);
    ExpectMatrix(FullProduct(inverse, matrix), IdentityMatrix(), 1e-12);
  }
  Matrix inPlace = someAffine, expected;
  expected.Inverse(someAffine);
  inPlace.Inverse(inPlace);
  ExpectMatrix(inPlace, expected, 0);
}

TEST(Matrix, NearlySingularInvertsToTheIdentity) {
  const struct {
    // With the identity elsewhere, the determinant equals this scale. Magnitudes up to 5e-9 give
    // the identity, 1e-8 is still inverted, and the sign plays no part. A caller gets no error for
    // a singular matrix, only the identity.
    double scale;
    bool inverted;
  } cases[] = {{5e-9, false}, {-5e-9, false}, {0, false}, {1e-8, true}, {-1e-8, true}};
  for (const auto& c : cases) {
    Matrix matrix = IdentityMatrix();
    matrix.array[0] = c.scale;
    // This is m[3][0], the x translation. It leaves the determinant alone but must not show up in
    // the fallback result. For the scale 1e-8 the inverse holds 1e8 and −3e8, which is why the
    // margin is wider there.
    matrix.array[12] = 3;
    Matrix inverse;
    inverse.Inverse(matrix);
    if (c.inverted)
      ExpectMatrix(FullProduct(matrix, inverse), IdentityMatrix(), 1e-9);
    else
      ExpectMatrix(inverse, IdentityMatrix(), 0);
  }
  Matrix rank2 = FromRows({{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 1}, {5, 0, 2, 1}});
  // The source is also the target, so the fallback has to overwrite all of the old contents.
  rank2.Inverse(rank2);
  ExpectMatrix(rank2, IdentityMatrix(), 0);
}

TEST(Matrix, YawTurnsXTowardsZ) {
  Quaternion yaw;
  yaw.Yaw(halfPi);
  const Matrix rotation = RotationOf(yaw);
  ExpectVector(Apply({1, 0, 0}, rotation), {0, 0, 1});
  ExpectVector(Apply({0, 0, 1}, rotation), {-1, 0, 0});
  ExpectVector(Apply({0, 1, 0}, rotation), {0, 1, 0});
}

TEST(Matrix, QuaternionMatrixIsTheAxisAngleRotation) {
  const struct {
    Vector3D axis;
    double angle;
  } cases[] = {
      {{0, 1, 0}, 0.7},        {{1, 0, 0}, -1.3},     {{0, 0, 1}, pi},
      {{0.6, 0.8, 0}, 2.5},    {{0, -0.6, 0.8}, 0.1}, {{2.0 / 3, -1.0 / 3, 2.0 / 3}, -2.9},
      {{0.48, 0.6, 0.64}, 0},
  };
  for (const auto& c : cases) {
    const Vector3Df axisf = {float(c.axis.x), float(c.axis.y), float(c.axis.z)};
    Vector3D unit;
    // The axis is normalised from its float values, not from the double ones, so both sides of the
    // comparison turn about the same axis. 0.6f differs from 0.6 by far more than the default
    // tolerance.
    unit.Normalize({axisf.x, axisf.y, axisf.z});
    ExpectMatrix(RotationOf(Axis(axisf, c.angle)), AxisAngleMatrix(unit, c.angle), 1e-6);
  }
  Quaternion yaw, pitch, roll;
  yaw.Yaw(0.7);
  pitch.Pitch(-1.3);
  roll.Roll(pi);
  // Yaw, Pitch and Roll take only a double and use exact axes, so the tight default tolerance
  // holds here.
  ExpectMatrix(RotationOf(yaw), AxisAngleMatrix({0, 1, 0}, 0.7));
  ExpectMatrix(RotationOf(pitch), AxisAngleMatrix({1, 0, 0}, -1.3));
  ExpectMatrix(RotationOf(roll), AxisAngleMatrix({0, 0, 1}, pi));
}

TEST(Matrix, MatrixOfAProductIsTheProductOfMatrices) {
  const Quaternion q1 = Axis({0.6f, 0.8f, 0}, 0.9), q2 = Axis({0, 0, 1}, -2.2);
  Matrix product;
  product.Multiply(RotationOf(q1), RotationOf(q2));
  ExpectMatrix(RotationOf(Product(q1, q2)), product, 1e-12);
}

TEST(Matrix, ToEulerReadsTheAnglesBack) {
  // The pitches stay between −π/2 and π/2 and clear of both ends, where yaw, pitch and roll are
  // each fixed by the rotation. The last case, −1.5, is about 0.07 from the pole and must still be
  // read normally.
  const Euler cases[] = {{0.7, -0.4, 1.1}, {0, 0, 0}, {-2.5, 1.2, -0.3}, {3, -1.5, 2.9}};
  for (const Euler& angles : cases) {
    Euler read;
    RotationOf(OfEuler(angles)).ToEuler(read);
    ExpectEuler(read, angles);
  }
}

// At a pole only yaw + roll (north) or yaw − roll (south) is fixed; the
// triple read back must rebuild the same rotation, so pitch keeps its sign.
TEST(Matrix, ToEulerAtThePolesRebuildsTheRotation) {
  // Roll is reported as 0 and yaw takes the whole turn: 0.3 + 0.2 = 0.5 at the north pole, 0.3 −
  // 0.2 = 0.1 and −2 − 0.5 = −2.5 at the south pole.
  const struct {
    Euler angles;
    Euler expected;
  } cases[] = {
      {{0.3, halfPi, 0.2}, {0.5, halfPi, 0}},
      {{-0.7, halfPi, 0}, {-0.7, halfPi, 0}},
      {{0.3, -halfPi, 0.2}, {0.1, -halfPi, 0}},
      {{-2, -halfPi, 0.5}, {-2.5, -halfPi, 0}},
  };
  for (const auto& c : cases) {
    const Quaternion original = OfEuler(c.angles);
    Euler read;
    RotationOf(original).ToEuler(read);
    ExpectEuler(read, c.expected, 1e-6);
    ExpectSameRotation(OfEuler(read), original, 1e-6);
  }
}

TEST(Quaternion, ProductsByHand) {
  const Quaternion i = {0, 1, 0, 0}, j = {0, 0, 1, 0}, k = {0, 0, 0, 1};
  ExpectQuaternion(Product(i, j), k, 0);
  ExpectQuaternion(Product(j, i), {0, 0, 0, -1}, 0);
  ExpectQuaternion(Product(i, i), {-1, 0, 0, 0}, 0);
  const Quaternion a = {1, 2, 3, 4}, b = {-2, 0.5, 1, -1};
  // (1 + 2i + 3j + 4k)(−2 + 0.5i + j − k), expanded by hand.
  ExpectQuaternion(Product(a, b),
                   {-2 - 1 - 3 + 4, 0.5 - 4 - 3 - 4, 1 + 2 - 6 + 2, -1 + 2 - 1.5 - 8});

  Quaternion divided;
  const Quaternion unit = Axis({0, 0.6f, 0.8f}, 1.9);
  divided.Divide(unit, unit);
  ExpectQuaternion(divided, {1, 0, 0, 0});
  // Divide multiplies by the conjugate and does not divide by the squared length, which for b is 4
  // + 0.25 + 1 + 1 = 6.25. It is a true quotient only when the divisor has unit length.
  Quaternion conjugate = {b.w, -b.x, -b.y, -b.z};
  divided.Divide(a, b);
  ExpectQuaternion(divided, Product(a, conjugate));

  Quaternion inPlace = a;
  inPlace.Multiply(inPlace, b);
  ExpectQuaternion(inPlace, Product(a, b), 0);
}

TEST(Quaternion, InverseTurnsBack) {
  const Quaternion q = Axis({0.48f, 0.6f, 0.64f}, 2.2);
  Quaternion inverse;
  inverse.Inverse(q);
  // Inverse negates w and keeps x, y and z. That is the conjugate times −1, hence the same
  // rotation. Multiplying by q gives (−1, 0, 0, 0) rather than the identity quaternion, so the
  // check goes through matrices, where the sign drops out.
  ExpectQuaternion(inverse, {-q.w, q.x, q.y, q.z}, 0);
  Matrix back;
  back.Multiply(RotationOf(q), RotationOf(inverse));
  ExpectMatrix(back, IdentityMatrix());
}

TEST(Quaternion, NormalizeKeepsTheZeroQuaternion) {
  // The starting fives show that zero input is really written to the target: the result is four
  // zeros, not the old contents and not NaN from dividing by a zero length.
  Quaternion q = {5, 5, 5, 5};
  q.Normalize({0, 0, 0, 0});
  ExpectQuaternion(q, {0, 0, 0, 0}, 0);
  q.Normalize({1, -1, 1, -1});
  ExpectQuaternion(q, {0.5, -0.5, 0.5, -0.5}, 0);
  q = {0, 3, 0, 4};
  q.Normalize(q);
  ExpectQuaternion(q, {0, 0.6, 0, 0.8});
}

TEST(Quaternion, SingleAxisRotationsAndTheirCompositions) {
  Quaternion yaw, pitch, roll, yawPitch;
  yaw.Yaw(0.8);
  pitch.Pitch(-0.5);
  roll.Roll(1.4);
  // The components hold half the angle: a yaw of 0.8 stores cos 0.4 and sin 0.4.
  ExpectQuaternion(yaw, {std::cos(0.4), 0, std::sin(0.4), 0}, 0);
  ExpectQuaternion(pitch, {std::cos(-0.25), std::sin(-0.25), 0, 0}, 0);
  ExpectQuaternion(roll, {std::cos(0.7), 0, 0, std::sin(0.7)}, 0);
  yawPitch.YawPitch(0.8, -0.5);
  ExpectQuaternion(yawPitch, Product(pitch, yaw));

  Quaternion all;
  all.RotationYawPitchRoll({0.8, -0.5, 1.4});
  // Read from the left, the object first rolls, then pitches, then yaws. RotationYawPitchRoll and
  // Euler::ToQuaternion must agree on this order.
  ExpectQuaternion(all, Product(roll, Product(pitch, yaw)));
  ExpectQuaternion(OfEuler({0.8, -0.5, 1.4}), all);

  // A non-unit axis is used as given.
  Quaternion scaled;
  scaled.RotationAxis({0, 2, 0}, 0.8);
  ExpectQuaternion(scaled, {std::cos(0.4), 0, 2 * std::sin(0.4), 0}, 1e-15);
}

// On the left means that the new turn acts before the rotation already held, so it is about the
// object's own axes. On the right it would be about the axes of the world.
TEST(Quaternion, RotateMethodsPutTheNewRotationOnTheLeft) {
  const Quaternion start = Axis({0.6f, 0, 0.8f}, 0.9);
  Quaternion yaw, pitch, roll, yawPitch;
  yaw.Yaw(0.3);
  pitch.Pitch(0.2);
  roll.Roll(-0.6);
  yawPitch.YawPitch(0.3, 0.2);
  // Each row pairs a method with the quaternion its angle should produce; the call below goes
  // through the pointer to member.
  const struct {
    void (Quaternion::*rotate)(double);
    const Quaternion* rotation;
    double angle;
  } cases[] = {{&Quaternion::RotateYaw, &yaw, 0.3},
               {&Quaternion::RotatePitch, &pitch, 0.2},
               {&Quaternion::RotateRoll, &roll, -0.6}};
  for (const auto& c : cases) {
    Quaternion q = start;
    (q.*c.rotate)(c.angle);
    ExpectQuaternion(q, Product(*c.rotation, start));
  }
  Quaternion q = start;
  q.RotateYawPitch(0.3, 0.2);
  ExpectQuaternion(q, Product(yawPitch, start));
}

TEST(Quaternion, DirectionRoundTrip) {
  // Lengths other than 1 are allowed. The awkward cases are (0, 0, −3), which needs a half turn,
  // and (0, 0.5, 0), which points along the yaw axis and so fixes no yaw.
  const Vector3D directions[] = {{0, 0, 1},   {1, 0, 0},   {0, 0, -3},   {2, -1, 5},
                                 {-4, 3, -2}, {0, 0.5, 0}, {1e-3, -7, 0}};
  for (const Vector3D& direction : directions) {
    Quaternion q;
    q.RotationDirection(direction);
    Vector3D image, expected;
    q.ToDirection(image);
    expected.Normalize(direction);
    ExpectVector(image, expected);
    // ToDirection has to agree with sending the z axis through the full matrix, since that is the
    // meaning of the direction.
    ExpectVector(Apply({0, 0, 1}, RotationOf(q)), expected);
  }
  // A zero vector has no direction to turn to; the result is the identity.
  Quaternion zero;
  zero.RotationDirection({0, 0, 0});
  ExpectQuaternion(zero, {1, 0, 0, 0}, 0);
}

TEST(Quaternion, RotationMatrixInvertsRotationQuaternion) {
  // The 3×3 trace is 4w² − 1, so a half turn with w = 0 gives −1. Reading w from √(trace + 1) and
  // dividing by it breaks down there, and the largest of x, y and z differs between the rows, so
  // each of them has to serve as the divisor.
  const Quaternion cases[] = {
      {1, 0, 0, 0},
      {0, 0.6, 0.8, 0},  // half turns: the trace is −1 give or take a rounding
      {0, 0.8, 0.6, 0},
      {0, 0.36, 0.48, 0.8},
      {0, 0, 0, 1},
      {0, -0.9792291343701904, -0.018250430468946345, -0.20193371236201613},
      {0, 0.2910454843926746, 0.5543240301804152, -0.7797547021847162},
      {0, 0.5153747723851889, -0.6026545420905194, -0.6092588504786624},
      Axis({0.48f, 0.6f, 0.64f}, 3.1),
      Axis({0.6f, 0, -0.8f}, -2.0),
      Axis({0, 1, 0}, 0.5),
      Axis({1, 0, 0}, 2.3),
  };
  for (const Quaternion& unnormalized : cases) {
    Quaternion q, read;
    // The literals are unit length only to their last digits, so they are normalised before being
    // compared at 1e-12.
    q.Normalize(unnormalized);
    read.RotationMatrix(RotationOf(q));
    ExpectSameRotation(read, q, 1e-12);
  }
  Quaternion halfTurn;
  halfTurn.RotationMatrix(RotationOf({0, 0.6, 0.8, 0}));
  // This comparison includes the sign: a half turn about (0.6, 0.8, 0) is read back with positive
  // x and y.
  ExpectQuaternion(halfTurn, {0, 0.6, 0.8, 0});
}

TEST(Quaternion, SlerpAlongTheShorterArc) {
  const Quaternion from = Axis({0, 1, 0}, 0.4);
  const Quaternion to = Axis({0, 1, 0}, 1.6);
  const Quaternion negatedTo = {-to.w, -to.x, -to.y, -to.z};
  for (float t : {0.0f, 0.25f, 0.5f, 1.0f, 1.5f}) {
    Quaternion same, opposite;
    // Equal ends make the angle between them 0, and dividing by its sine would give NaN. The
    // negated end is the same rotation and has to be treated the same way.
    same.Slerp(from, from, t);
    ExpectQuaternion(same, from);
    opposite.Slerp(from, {-from.w, -from.x, -from.y, -from.z}, t);
    ExpectQuaternion(opposite, from);

    Quaternion between, viaNegated;
    between.Slerp(from, to, t);
    // From yaw 0.4 to 1.6 the arc is 1.2, so t = 0.25 gives 0.7. For t = 1.5 it runs on to 2.2: t
    // is not clamped, and the spline tangents of rotation tracks use values outside 0 to 1.
    ExpectQuaternion(between, Axis({0, 1, 0}, 0.4 + 1.2 * t));
    viaNegated.Slerp(from, negatedTo, t);
    ExpectQuaternion(viaNegated, between);
  }
  Quaternion end;
  // At t = 1 the result is `to`, although its negative was passed in: the sign follows `from`, so
  // the end value may differ in sign from the argument.
  end.Slerp(from, negatedTo, 1);
  ExpectQuaternion(end, to);

  Quaternion inPlace = from;
  inPlace.Slerp(inPlace, to, 0.5f);
  ExpectQuaternion(inPlace, Axis({0, 1, 0}, 1.0));
}

TEST(Euler, RoundTripsAwayFromThePoles) {
  const Euler cases[] = {{0.7, -0.4, 1.1}, {0, 0, 0}, {-2.5, 1.2, -0.3},
                         {3, -1.5, 2.9},   {0.1, 0.2, -3}};
  for (const Euler& angles : cases) {
    Euler read;
    read.FromQuaternion(OfEuler(angles));
    ExpectEuler(read, angles);
  }
}

TEST(Euler, PolesRebuildTheRotation) {
  const struct {
    Euler angles;
    Euler expected;
  } cases[] = {
      {{0.3, halfPi, 0.2}, {0.5, halfPi, 0}},
      {{0.3, -halfPi, 0.2}, {0.1, -halfPi, 0}},
      {{-1, -halfPi, 0.5}, {-1.5, -halfPi, 0}},
      {{0, halfPi - 1e-4, 0}, {0, halfPi, 0}},  // within the pole's margin
  };
  // The last row is 1e-4 short of the pole and is still read as exactly π/2. That rounding turns
  // the rebuilt rotation slightly, hence the wider margin of 1e-4 for it.
  for (const auto& c : cases) {
    const Quaternion original = OfEuler(c.angles);
    Euler read;
    read.FromQuaternion(original);
    ExpectEuler(read, c.expected);
    ExpectSameRotation(OfEuler(read), original, 1e-4);
  }
}

TEST(Euler, AddDoesNotWrap) {
  Euler sum;
  // 3 + 1 = 4 is past π and −1 − 2.5 = −3.5 is past −π, and both are kept as they are.
  sum.Add({3, -1, 0.5}, {1, -2.5, 0.25});
  ExpectEuler(sum, {4, -3.5, 0.75}, 0);
}

// The base SetUp runs first and the base TearDown last, so the module exists during each
// registration call. Matrix and Euler have conversions to Quaternion, and Matrix is registered
// after it and removed before it.
class MatrixRegistration : public ovrin::test::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    RegisterModule_Vector3D(module);
    RegisterModule_Quaternion(module);
    RegisterModule_Matrix(module);
  }
  void TearDown() override {
    UnregisterModule_Matrix(module);
    UnregisterModule_Quaternion(module);
    UnregisterModule_Vector3D(module);
    RuntimeFixture::TearDown();
  }

  Class* Find(const char* name) { return oSystem_FindClass(module, name); }

  // Walks the class's own list and matches the full type name exactly, namespace included. Null
  // means there is no such conversion, so callers assert before using the result.
  Property* ConversionTo(Class* cls, const char* target) {
    for (auto* p = static_cast<Property*>(cls->conversions.first); p; p = p->next)
      if (!strcmp(p->name, target)) return p;
    return nullptr;
  }
};

TEST_F(MatrixRegistration, StructsWithTheirMembersInPlace) {
  // The sizes follow from 8-byte doubles: 16 in Matrix, 4 in Quaternion, 3 in Euler. array and m
  // both sit at offset 0 because they share storage. Reordering fields in a struct breaks the
  // offsets here.
  const struct {
    const char* name;
    int size;
    const char* member;
    int offset;
  } cases[] = {
      {"ovrin::gfx3D::Matrix", 128, "array", 0},     {"ovrin::gfx3D::Matrix", 128, "m", 0},
      {"ovrin::gfx3D::Quaternion", 32, "w", 0},      {"ovrin::gfx3D::Quaternion", 32, "z", 24},
      {"ovrin::gfx3D::Euler", 24, "roll", 16},
  };
  for (const auto& c : cases) {
    Class* cls = Find(c.name);
    ASSERT_NE(cls, nullptr) << c.name;
    EXPECT_EQ(cls->size, c.size);
    ovrin::uint offset = 0;
    EXPECT_NE(oClass_FindDataMemberAndOffset(cls, c.member, &offset, module, nullptr, nullptr),
              nullptr)
        << c.name << "::" << c.member;
    EXPECT_EQ(static_cast<int>(offset), c.offset) << c.name << "::" << c.member;
  }
  Method* slerp = oClass_FindMethod(Find("ovrin::gfx3D::Quaternion"), "Slerp", module);
  ASSERT_NE(slerp, nullptr);
  // The whole signature is compared as text, parameter names included, so even renaming a
  // parameter changes the result.
  EXPECT_STREQ(slerp->dataTypeString,
               "void Slerp(ovrin::gfx3D::Quaternion from, ovrin::gfx3D::Quaternion to, float t)");
  Method* determinant = oClass_FindMethod(Find("ovrin::gfx3D::Matrix"), "Determinant", module);
  ASSERT_NE(determinant, nullptr);
  EXPECT_STREQ(determinant->dataTypeString, "double Determinant(void)");
}

TEST_F(MatrixRegistration, ConversionsWithQuaternion) {
  const char* quaternion = "ovrin::gfx3D::Quaternion";
  Property* matrixQuaternion = ConversionTo(Find("ovrin::gfx3D::Matrix"), quaternion);
  Property* eulerQuaternion = ConversionTo(Find("ovrin::gfx3D::Euler"), quaternion);
  ASSERT_NE(matrixQuaternion, nullptr);
  ASSERT_NE(eulerQuaternion, nullptr);

  const Quaternion q = Axis({0.6f, 0.8f, 0}, 1.1);
  Matrix matrix;
  SetProperty<const Quaternion*>(matrixQuaternion, &matrix, &q);
  // Setting the property has to match RotationQuaternion to the last bit, so the comparison allows
  // no margin.
  ExpectMatrix(matrix, RotationOf(q), 0);
  Quaternion read;
  // Get is cast to a function that takes the source and fills a caller's Quaternion. The compiler
  // cannot check this signature, so it must be kept in step with the registered getter by hand.
  reinterpret_cast<void (*)(const Matrix*, Quaternion*)>(matrixQuaternion->Get)(&matrix, &read);
  // The sign is ignored because a rotation matrix is the same for q and −q, so the original sign
  // cannot be recovered from it.
  ExpectSameRotation(read, q);

  Euler euler;
  SetProperty<const Quaternion*>(eulerQuaternion, &euler, &q);
  Quaternion rebuilt;
  reinterpret_cast<void (*)(const Euler*, Quaternion*)>(eulerQuaternion->Get)(&euler, &rebuilt);
  ExpectSameRotation(rebuilt, q);
}

}  // namespace
