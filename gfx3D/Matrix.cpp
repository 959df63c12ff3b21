/*
 * Builds, combines and takes apart the 4×4 transforms, then registers the type with the component
 * runtime. Translate, Scale and Rotate each fill a temporary matrix and hand it to Multiply, which
 * does the composing. Inverse rests on Determinant and Cofactor, both of which go down to 3×3
 * minors. RotationQuaternion fixes the element layout that ToEuler reads back, so the two must
 * change together.
 */
#include "gfx3D/Matrix.h"

#include <cmath>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx3D/Quaternion.h"

namespace ovrin::gfx3D {

namespace {

// Below this magnitude a determinant is taken for zero and the inverse for
// meaningless.
constexpr double singularDeterminant = 1e-8;

// Beyond this |sin pitch| the matrix is read as looking straight along the
// y axis, where yaw and roll turn about the same axis.
constexpr double poleSine = 0.999995;

constexpr double halfPi = 1.5707963267948966;

// The determinant of the 3×3 minor of m that leaves out one row and one column.
double Minor(const Matrix& m, int skipRow, int skipColumn) {
  // The three row and column numbers that stay, in order: leaving out row 1 gives rows {0, 2, 3}.
  int rows[3], columns[3];
  for (int i = 0, r = 0, c = 0; i < 4; i++) {
    if (i != skipRow) rows[r++] = i;
    if (i != skipColumn) columns[c++] = i;
  }
  auto at = [&](int r, int c) { return m.m[rows[r]][columns[c]]; };
  return at(0, 0) * (at(1, 1) * at(2, 2) - at(1, 2) * at(2, 1)) -
         at(0, 1) * (at(1, 0) * at(2, 2) - at(1, 2) * at(2, 0)) +
         at(0, 2) * (at(1, 0) * at(2, 1) - at(1, 1) * at(2, 0));
}

// The signs alternate like a chessboard: (0, 1) is negated, (1, 1) is not.
double Cofactor(const Matrix& m, int row, int column) {
  double minor = Minor(m, row, column);
  return (row + column) % 2 ? -minor : minor;
}

}  // namespace

void Matrix::Identity() {
  for (double& element : array) element = 0;
  array[0] = array[5] = array[10] = array[15] = 1;
}

void Matrix::Transpose(const Matrix& source) {
  // A separate result, because source may be *this: storing m[1][0] in place would lose the value
  // m[0][1] still needs.
  Matrix result;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) result.m[c][r] = source.m[r][c];
  *this = result;
}

void Matrix::Multiply(const Matrix& a, const Matrix& b) {
  Matrix result;
  for (int r = 0; r < 4; r++) {
    for (int c = 0; c < 3; c++) {
      double sum = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c];
      // Row 3 is a point and also takes b's translation. With a moving by (1, 2, 3) and b
      // doubling, then moving by (10, 0, 0), it becomes (12, 4, 6).
      result.m[r][c] = r == 3 ? sum + b.m[3][c] : sum;
    }
    result.m[r][3] = r == 3 ? 1 : 0;
  }
  *this = result;
}

// For a quarter turn about y, w = y = √½, so array[0] is 0, array[2] is 1 and array[8] is -1: the
// x axis lands on z.
void Matrix::RotationQuaternion(const Quaternion& quat) {
  const double w = quat.w, x = quat.x, y = quat.y, z = quat.z;
  array[0] = 1 - 2 * (y * y + z * z);
  array[1] = 2 * (x * y - w * z);
  array[2] = 2 * (x * z + w * y);
  array[3] = 0;
  array[4] = 2 * (x * y + w * z);
  array[5] = 1 - 2 * (x * x + z * z);
  array[6] = 2 * (y * z - w * x);
  array[7] = 0;
  array[8] = 2 * (x * z - w * y);
  array[9] = 2 * (y * z + w * x);
  array[10] = 1 - 2 * (x * x + y * y);
  array[11] = 0;
  array[12] = array[13] = array[14] = 0;
  array[15] = 1;
}

// Earlier scaling leaves the new offset alone: Scale by 2, then Translate by 5 ends at 5, while
// the other order ends at 10, since Scale also multiplies the translation row.
void Matrix::Translate(double tx, double ty, double tz) {
  Matrix translation;
  translation.Identity();
  translation.array[12] = tx;
  translation.array[13] = ty;
  translation.array[14] = tz;
  Multiply(*this, translation);
}

void Matrix::Scale(double sx, double sy, double sz) {
  Matrix scaling;
  scaling.Identity();
  scaling.array[0] = sx;
  scaling.array[5] = sy;
  scaling.array[10] = sz;
  Multiply(*this, scaling);
}

void Matrix::Rotate(const Quaternion& quat) {
  Matrix rotation;
  rotation.RotationQuaternion(quat);
  Multiply(*this, rotation);
}

// Expands along row 0. In an affine matrix the fourth term is zero, which leaves the determinant
// of the upper 3×3 block.
double Matrix::Determinant() const {
  double determinant = 0;
  for (int column = 0; column < 4; column++)
    determinant += m[0][column] * Cofactor(*this, 0, column);
  return determinant;
}

void Matrix::Inverse(const Matrix& source) {
  double determinant = source.Determinant();
  // The limit is absolute, so small scales fall under it: a uniform scale of 0.001 has determinant
  // 1e-9 and yields the identity, while 0.01 gives 1e-6 and is inverted.
  if (determinant > -singularDeterminant && determinant < singularDeterminant) {
    Identity();
    return;
  }
  // Cofactors are stored with row and column swapped, which makes the adjugate. Source is read
  // until the last element, so the result is kept apart until then.
  Matrix result;
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) result.m[c][r] = Cofactor(source, r, c) / determinant;
  *this = result;
}

// At the pole only yaw ± roll is determined; the matrix's first row is then
// (cos yaw, 0, sin yaw), which gives yaw with its sign, and pitch takes the
// sign of m9 so that the triple rebuilds this rotation.
void Matrix::ToEuler(Euler& euler) const {
  // array[9] is the sine of pitch. Rounding can push it slightly past 1, where asin gives NaN;
  // such values take the pole branch below.
  if (std::fabs(array[9]) <= poleSine) {
    euler.yaw = std::atan2(-array[8], array[10]);
    euler.pitch = std::asin(array[9]);
    euler.roll = std::atan2(-array[1], array[5]);
    return;
  }
  euler.yaw = std::atan2(array[2], array[0]);
  euler.pitch = std::copysign(halfPi, array[9]);
  euler.roll = 0;
}

void Matrix::GetQuaternion(Quaternion& quat) const { quat.RotationMatrix(*this); }

}  // namespace ovrin::gfx3D

using namespace ovrin::com;
using namespace ovrin::gfx3D;

namespace {

// The 16 elements seen as one array or as four rows of four.
DataMember* ElementsUnion() {
  DataMember* elements = oMember_New(unionMember, publicAccess);
  oMember_AddDataMember(elements, "array", "double[16]", sizeof(Matrix), alignof(double),
                        publicAccess);
  oMember_AddDataMember(elements, "m", "double[4][4]", sizeof(Matrix), alignof(double),
                        publicAccess);
  return elements;
}

}  // namespace

void RegisterModule_Matrix(Module* module) {
  ClassRegistration matrix = DeclareRecord<Matrix>(structClass, "ovrin::gfx3D::Matrix", module);
  if (!matrix.cls) return;
  matrix.Method("Identity", "void Identity(void)", MethodThunk<&Matrix::Identity>::Call);
  matrix.Method("Transpose", "void Transpose(ovrin::gfx3D::Matrix source)",
                MethodThunk<&Matrix::Transpose>::Call);
  matrix.Method("Multiply", "void Multiply(ovrin::gfx3D::Matrix a, ovrin::gfx3D::Matrix b)",
                MethodThunk<&Matrix::Multiply>::Call);
  matrix.Method("RotationQuaternion", "void RotationQuaternion(ovrin::gfx3D::Quaternion quat)",
                MethodThunk<&Matrix::RotationQuaternion>::Call);
  matrix.Method("Translate", "void Translate(double tx, double ty, double tz)",
                MethodThunk<&Matrix::Translate>::Call);
  matrix.Method("Scale", "void Scale(double sx, double sy, double sz)",
                MethodThunk<&Matrix::Scale>::Call);
  matrix.Method("Rotate", "void Rotate(ovrin::gfx3D::Quaternion quat)",
                MethodThunk<&Matrix::Rotate>::Call);
  matrix.Method("Determinant", "double Determinant(void)",
                MethodThunk<&Matrix::Determinant>::Call);
  matrix.Method("Inverse", "void Inverse(ovrin::gfx3D::Matrix source)",
                MethodThunk<&Matrix::Inverse>::Call);
  matrix.Method("ToEuler", "void ToEuler(ovrin::gfx3D::Euler euler)",
                MethodThunk<&Matrix::ToEuler>::Call);
  // A property without a name, known by its type alone: setting it from a quaternion runs
  // RotationQuaternion, reading it runs GetQuaternion.
  AddProperties(matrix.cls, {
      {nullptr, "ovrin::gfx3D::Quaternion", MethodThunk<&Matrix::RotationQuaternion>::Call,
       MethodThunk<&Matrix::GetQuaternion>::Call, nullptr},
  });
  oClass_AddMember(matrix.cls, ElementsUnion());
}

// The registration keeps no globals to clear.
void UnregisterModule_Matrix(Module*) {}
