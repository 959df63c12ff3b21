/*
 * Does the arithmetic of the double and the float vector and registers both records with the
 * runtime. The public methods are thin: they call a shared template, or form three components and
 * hand them to Store. MultMatrix and DivideMatrix belong together, the second finding the vector
 * that the first would turn into its source. The registration half publishes fields, methods and
 * two computed properties per record, and unregistering has to drop the same properties again.
 */
#include "gfx3D/Vector3D.h"

#include <cmath>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx3D/Matrix.h"

namespace ovrin::gfx3D {

namespace {

// Both precisions share one body per operation: the components are read as
// double, the result is formed in double and rounded once as it is stored.
// Every body reads all of its operands before it stores, so the receiver may
// be an operand.
template <typename V>
void Store(V& out, double x, double y, double z) {
  using Component = decltype(V::x);
  out.x = static_cast<Component>(x);
  out.y = static_cast<Component>(y);
  out.z = static_cast<Component>(z);
}

// A and B are separate types so that a double vector can be paired with a float one, as
// DotProductf does. The first factor is widened before each multiplication; float significands
// have 24 bits, so the product of two floats fits a double exactly and only the sums can round.
template <typename A, typename B>
double Dot(const A& a, const B& b) {
  return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

// Swapping the operands flips the sign: (1, 0, 0) with (0, 1, 0) gives z = 1·1 − 0·0 = 1, the
// other order gives −1.
template <typename V>
void Cross(V& out, const V& v1, const V& v2) {
  Store(out, double(v1.y) * v2.z - double(v1.z) * v2.y, double(v1.z) * v2.x - double(v1.x) * v2.z,
        double(v1.x) * v2.y - double(v1.y) * v2.x);
}

// The squares are summed in double, so float components near the top of their range do not
// overflow here.
template <typename V>
double Length(const V& v) {
  return std::sqrt(Dot(v, v));
}

// The middle magnitude is ignored, so the estimate can fall on either side of the true length: (2,
// 3, 6) gives 6 + 2 / 2 = 7, which is exact, (3, 4, 0) gives 4 instead of 5, and (10, 1, 1) gives
// 10.5 instead of about 10.1.
template <typename V>
double LengthApprox(const V& v) {
  double a = std::fabs(double(v.x));
  double b = std::fabs(double(v.y));
  double c = std::fabs(double(v.z));
  double largest = std::fmax(a, std::fmax(b, c));
  double smallest = std::fmin(a, std::fmin(b, c));
  return largest + smallest / 2;
}

// Scales source to length 1: (3, 0, 4) has length 5 and becomes (0.6, 0, 0.8).
template <typename V>
void NormalizeInto(V& out, const V& source) {
  double length = Length(source);
  // Without this branch a zero vector would divide 0 by 0 and store NaN.
  if (length == 0) {
    Store(out, 0, 0, 0);
    return;
  }
  Store(out, source.x / length, source.y / length, source.z / length);
}

// Each result component is the source times one column of the 3×3 block plus the translation: with
// an identity block and m[12] = 5, the point (1, 2, 3) becomes (6, 2, 3). The translation is added
// to whatever comes in, so a direction needs a matrix without one.
template <typename Out, typename In>
void Transform(Out& out, const In& source, const Matrix& matrix) {
  const double* m = matrix.array;
  double x = source.x, y = source.y, z = source.z;
  Store(out, x * m[0] + y * m[4] + z * m[8] + m[12], x * m[1] + y * m[5] + z * m[9] + m[13],
        x * m[2] + y * m[6] + z * m[10] + m[14]);
}

// Expands along row0: the rows (2, 0, 0), (0, 3, 0), (0, 0, 4) give 2·(3·4 − 0·0) = 24. The rows
// are separate pointers so that Untransform can put another vector in place of one of them without
// building a new matrix.
double Determinant3(const double* row0, const double* row1, const double* row2) {
  return row0[0] * (row1[1] * row2[2] - row1[2] * row2[1]) -
         row0[1] * (row1[0] * row2[2] - row1[2] * row2[0]) +
         row0[2] * (row1[0] * row2[1] - row1[1] * row2[0]);
}

// Undoes Transform for an affine matrix by Cramer's rule: with A the 3×3
// block and T the translation, v·A = source − T, and component i of v is
// det(A with row i replaced by source − T) / det(A).
template <typename V>
bool Untransform(V& out, const V& source, const Matrix& matrix) {
  const double* m = matrix.array;
  const double* row0 = &m[0];
  const double* row1 = &m[4];
  const double* row2 = &m[8];
  double det = Determinant3(row0, row1, row2);
  // Leaving before Store is what keeps the receiver unchanged on failure. Only an exact zero is
  // refused; a nearly singular block is still divided by and can give very large components.
  if (det == 0) return false;
  // With a block that doubles each axis and the translation (1, 0, 0), source (5, 4, 6) gives
  // moved = (4, 4, 6) and det = 8. The three determinants are then 16, 16 and 24, and the result
  // is (2, 2, 3).
  const double moved[3] = {source.x - m[12], source.y - m[13], source.z - m[14]};
  Store(out, Determinant3(moved, row1, row2) / det, Determinant3(row0, moved, row2) / det,
        Determinant3(row0, row1, moved) / det);
  return true;
}

}  // namespace

void Vector3D::Add(const Vector3D& vector1, const Vector3D& vector2) {
  Store(*this, vector1.x + vector2.x, vector1.y + vector2.y, vector1.z + vector2.z);
}

void Vector3D::Subtract(const Vector3D& vector1, const Vector3D& vector2) {
  Store(*this, vector1.x - vector2.x, vector1.y - vector2.y, vector1.z - vector2.z);
}

void Vector3D::Scale(const Vector3D& vector1, double s) {
  Store(*this, vector1.x * s, vector1.y * s, vector1.z * s);
}

double Vector3D::DotProduct(const Vector3D& vector2) const { return Dot(*this, vector2); }
double Vector3D::DotProductf(const Vector3Df& vector2) const { return Dot(*this, vector2); }

void Vector3D::CrossProduct(const Vector3D& vector1, const Vector3D& vector2) {
  Cross(*this, vector1, vector2);
}

void Vector3D::MultMatrix(const Vector3D& source, const Matrix& matrix) {
  Transform(*this, source, matrix);
}

// Takes a float vector to a double result, without the rounding to float that
// Vector3Df::MultMatrix ends with.
void Vector3D::MultMatrixf(const Vector3Df& source, const Matrix& matrix) {
  Transform(*this, source, matrix);
}

bool Vector3D::DivideMatrix(const Vector3D& source, const Matrix& matrix) {
  return Untransform(*this, source, matrix);
}

void Vector3D::Normalize(const Vector3D& source) { NormalizeInto(*this, source); }
double Vector3D::GetLength() const { return Length(*this); }
double Vector3D::GetLengthApprox() const { return LengthApprox(*this); }

void Vector3Df::Add(const Vector3Df& vector1, const Vector3Df& vector2) {
  // Widening one operand is enough: the other is converted with it and the addition is done in
  // double.
  Store(*this, double(vector1.x) + vector2.x, double(vector1.y) + vector2.y,
        double(vector1.z) + vector2.z);
}

void Vector3Df::Subtract(const Vector3Df& vector1, const Vector3Df& vector2) {
  Store(*this, double(vector1.x) - vector2.x, double(vector1.y) - vector2.y,
        double(vector1.z) - vector2.z);
}

void Vector3Df::Scale(const Vector3Df& vector1, float s) {
  Store(*this, double(vector1.x) * s, double(vector1.y) * s, double(vector1.z) * s);
}

double Vector3Df::DotProduct(const Vector3Df& vector2) const { return Dot(*this, vector2); }

void Vector3Df::CrossProduct(const Vector3Df& vector1, const Vector3Df& vector2) {
  Cross(*this, vector1, vector2);
}

void Vector3Df::MultMatrix(const Vector3Df& source, const Matrix& matrix) {
  Transform(*this, source, matrix);
}

bool Vector3Df::DivideMatrix(const Vector3Df& source, const Matrix& matrix) {
  return Untransform(*this, source, matrix);
}

void Vector3Df::Normalize(const Vector3Df& source) { NormalizeInto(*this, source); }
// Only the finished length is narrowed to float, whereas DotProduct returns its double as it is.
float Vector3Df::GetLength() const { return static_cast<float>(Length(*this)); }
float Vector3Df::GetLengthApprox() const { return static_cast<float>(LengthApprox(*this)); }

}  // namespace ovrin::gfx3D

using namespace ovrin::com;
using namespace ovrin::gfx3D;

namespace {

// AddProperties gets the address of each of these at registration and ForgetProperties gets the
// same addresses later, so a new property has to be entered in both places.
PropertyGlobals property_Vector3D_length;
PropertyGlobals property_Vector3D_lengthApprox;
PropertyGlobals property_Vector3Df_length;
PropertyGlobals property_Vector3Df_lengthApprox;

// Each text signature repeats the parameter list of the C++ member beside it. The compiler does
// not compare the two, so they have to be changed together.
void RegisterVector3D(Module* module) {
  ClassRegistration vector = DeclareRecord<Vector3D>(structClass, "ovrin::gfx3D::Vector3D", module);
  vector.Method("Add", "void Add(ovrin::gfx3D::Vector3D vector1, ovrin::gfx3D::Vector3D vector2)",
                MethodThunk<&Vector3D::Add>::Call);
  vector.Method("Subtract",
                "void Subtract(ovrin::gfx3D::Vector3D vector1, ovrin::gfx3D::Vector3D vector2)",
                MethodThunk<&Vector3D::Subtract>::Call);
  vector.Method("Scale", "void Scale(ovrin::gfx3D::Vector3D vector1, double s)",
                MethodThunk<&Vector3D::Scale>::Call);
  vector.Method("DotProduct", "double DotProduct(ovrin::gfx3D::Vector3D vector2)",
                MethodThunk<&Vector3D::DotProduct>::Call);
  vector.Method("DotProductf", "double DotProductf(ovrin::gfx3D::Vector3Df vector2)",
                MethodThunk<&Vector3D::DotProductf>::Call);
  vector.Method("CrossProduct",
                "void CrossProduct(ovrin::gfx3D::Vector3D vector1, ovrin::gfx3D::Vector3D vector2)",
                MethodThunk<&Vector3D::CrossProduct>::Call);
  vector.Method("MultMatrix",
                "void MultMatrix(ovrin::gfx3D::Vector3D source, ovrin::gfx3D::Matrix matrix)",
                MethodThunk<&Vector3D::MultMatrix>::Call);
  vector.Method("MultMatrixf",
                "void MultMatrixf(ovrin::gfx3D::Vector3Df source, ovrin::gfx3D::Matrix matrix)",
                MethodThunk<&Vector3D::MultMatrixf>::Call);
  vector.Method("DivideMatrix",
                "bool DivideMatrix(ovrin::gfx3D::Vector3D source, ovrin::gfx3D::Matrix matrix)",
                MethodThunk<&Vector3D::DivideMatrix>::Call);
  vector.Method("Normalize", "void Normalize(ovrin::gfx3D::Vector3D source)",
                MethodThunk<&Vector3D::Normalize>::Call);
  AddDataMembers(vector.cls, {
      OVRIN_MEMBER(Vector3D, x, "double"),
      OVRIN_MEMBER(Vector3D, y, "double"),
      OVRIN_MEMBER(Vector3D, z, "double"),
  });
  // The null stands where a setter would, so both properties are read-only; they are worked out
  // from x, y and z each time they are read.
  AddProperties(vector.cls, {
      {"length", "double", nullptr, MethodThunk<&Vector3D::GetLength>::Call,
       &property_Vector3D_length},
      {"lengthApprox", "double", nullptr, MethodThunk<&Vector3D::GetLengthApprox>::Call,
       &property_Vector3D_lengthApprox},
  });
}

// Differs from the double record in Scale's float factor, in its float properties and in having no
// DotProductf or MultMatrixf.
void RegisterVector3Df(Module* module) {
  ClassRegistration vector =
      DeclareRecord<Vector3Df>(structClass, "ovrin::gfx3D::Vector3Df", module);
  vector.Method("Add",
                "void Add(ovrin::gfx3D::Vector3Df vector1, ovrin::gfx3D::Vector3Df vector2)",
                MethodThunk<&Vector3Df::Add>::Call);
  vector.Method("Subtract",
                "void Subtract(ovrin::gfx3D::Vector3Df vector1, ovrin::gfx3D::Vector3Df vector2)",
                MethodThunk<&Vector3Df::Subtract>::Call);
  vector.Method("Scale", "void Scale(ovrin::gfx3D::Vector3Df vector1, float s)",
                MethodThunk<&Vector3Df::Scale>::Call);
  vector.Method("DotProduct", "double DotProduct(ovrin::gfx3D::Vector3Df vector2)",
                MethodThunk<&Vector3Df::DotProduct>::Call);
  vector.Method(
      "CrossProduct",
      "void CrossProduct(ovrin::gfx3D::Vector3Df vector1, ovrin::gfx3D::Vector3Df vector2)",
      MethodThunk<&Vector3Df::CrossProduct>::Call);
  vector.Method("MultMatrix",
                "void MultMatrix(ovrin::gfx3D::Vector3Df source, ovrin::gfx3D::Matrix matrix)",
                MethodThunk<&Vector3Df::MultMatrix>::Call);
  vector.Method("DivideMatrix",
                "bool DivideMatrix(ovrin::gfx3D::Vector3Df source, ovrin::gfx3D::Matrix matrix)",
                MethodThunk<&Vector3Df::DivideMatrix>::Call);
  vector.Method("Normalize", "void Normalize(ovrin::gfx3D::Vector3Df source)",
                MethodThunk<&Vector3Df::Normalize>::Call);
  AddDataMembers(vector.cls, {
      OVRIN_MEMBER(Vector3Df, x, "float"),
      OVRIN_MEMBER(Vector3Df, y, "float"),
      OVRIN_MEMBER(Vector3Df, z, "float"),
  });
  AddProperties(vector.cls, {
      {"length", "float", nullptr, MethodThunk<&Vector3Df::GetLength>::Call,
       &property_Vector3Df_length},
      {"lengthApprox", "float", nullptr, MethodThunk<&Vector3Df::GetLengthApprox>::Call,
       &property_Vector3Df_lengthApprox},
  });
}

}  // namespace

void RegisterModule_Vector3D(Module* module) {
  RegisterVector3D(module);
  RegisterVector3Df(module);
}

// The list covers both records, since the two register functions above share this one counterpart.
void UnregisterModule_Vector3D(Module* module) {
  ForgetProperties(module, {&property_Vector3D_length, &property_Vector3D_lengthApprox,
                            &property_Vector3Df_length, &property_Vector3Df_lengthApprox});
}
