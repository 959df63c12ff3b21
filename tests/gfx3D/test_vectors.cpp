/*
 * Checks vector and plane arithmetic against hand-worked numbers, round trips and degenerate
 * input, in double and float precision. Results are written into a receiver object and compared by
 * the ExpectVector overloads, while Affine builds the matrices that move the points. Several tests
 * fill the receiver first, which shows whether a call wrote to it or left it alone. The
 * registration tests reach the same operations another way: the fixture registers the types with
 * the runtime, and the tests look them up by name and call them through the stored function
 * pointers and properties.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "com/instance.h"
#include "com/runtimeFiles.h"
#include "gfx3D/Matrix.h"
#include "gfx3D/Plane.h"
#include "gfx3D/Quaternion.h"
#include "gfx3D/Vector3D.h"
#include "tests/support/runtime_fixture.h"

using namespace ovrin::com;
using namespace ovrin::gfx3D;

namespace {

constexpr double tolerance = 1e-12;

// A margin of 0 asks for exact equality, used where the result must be representable without
// rounding or where the receiver must not have been touched.
void ExpectVector(const Vector3D& got, const Vector3D& expected, double within = tolerance) {
  EXPECT_NEAR(got.x, expected.x, within);
  EXPECT_NEAR(got.y, expected.y, within);
  EXPECT_NEAR(got.z, expected.z, within);
}

void ExpectVector(const Vector3Df& got, const Vector3Df& expected, double within = 1e-6) {
  EXPECT_NEAR(got.x, expected.x, within);
  EXPECT_NEAR(got.y, expected.y, within);
  EXPECT_NEAR(got.z, expected.z, within);
}

// An affine matrix from its 3×3 block (rows) and translation.
Matrix Affine(const double (&rows)[3][3], const Vector3D& translation) {
  Matrix matrix;
  // Identity comes first because the rows given here fill only the 3×3 block; it leaves the last
  // column at 0, 0, 0, 1. The translation goes in row 3, since points are row vectors multiplied
  // from the left.
  matrix.Identity();
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) matrix.m[r][c] = rows[r][c];
  matrix.m[3][0] = translation.x;
  matrix.m[3][1] = translation.y;
  matrix.m[3][2] = translation.z;
  return matrix;
}

TEST(Vector3D, ArithmeticByHand) {
  const Vector3D a = {1, 2, 3}, b = {-4, 0.5, 2};
  Vector3D result;
  result.Add(a, b);
  ExpectVector(result, {-3, 2.5, 5});
  result.Subtract(a, b);
  ExpectVector(result, {5, 1.5, 1});
  result.Scale(a, -2);
  ExpectVector(result, {-2, -4, -6});
  EXPECT_DOUBLE_EQ(a.DotProduct(b), -4 + 1 + 6);
  EXPECT_DOUBLE_EQ(a.DotProductf({-4, 0.5f, 2}), 3);
  result.CrossProduct({1, 0, 0}, {0, 1, 0});
  ExpectVector(result, {0, 0, 1});
  // Neither operand lies on an axis, so a swapped term or sign shows: the result is (2.5, -14,
  // 8.5).
  result.CrossProduct(a, b);
  ExpectVector(result, {2 * 2 - 3 * 0.5, 3 * -4 - 1 * 2, 1 * 0.5 - 2 * -4});
}

TEST(Vector3D, ReceiverMayBeAnOperand) {
  Vector3D v = {1, 2, 3};
  v.Add(v, v);
  ExpectVector(v, {2, 4, 6});
  // Every result component needs the old operands. Writing x = 4 into v before computing y would
  // give 6·0 - 4·1 = -4 instead of 6·0 - 2·1 = -2, so the operation has to finish reading before
  // it writes.
  v.CrossProduct(v, {0, 0, 1});
  ExpectVector(v, {4, -2, 0});
  Matrix shift = Affine({{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}, {10, 20, 30});
  // (4, -2, 0) times the block gives (2, 4, 0), and the translation makes it (12, 24, 30).
  // Dividing by the same matrix then has to return to the start, again in place.
  v.MultMatrix(v, shift);
  ExpectVector(v, {12, 24, 30});
  ASSERT_TRUE(v.DivideMatrix(v, shift));
  ExpectVector(v, {4, -2, 0});

  Vector3Df f = {3, 4, 0};
  f.Normalize(f);
  ExpectVector(f, {0.6f, 0.8f, 0});
}

TEST(Vector3D, NormalizeKeepsTheZeroVector) {
  // Starts from 7s so that the zeros must have been written. A zero vector has no direction, and
  // dividing by its length would give NaN.
  Vector3D v = {7, 7, 7};
  v.Normalize({0, 0, 0});
  ExpectVector(v, {0, 0, 0}, 0);
  v.Normalize({3, 4, 0});
  ExpectVector(v, {0.6, 0.8, 0});
  // The square of 1e-200 underflows to 0 in double, so a length taken from the plain sum of
  // squares would mistake this for the zero vector.
  v.Normalize({0, -1e-200, 0});  // tiny but not zero: still a unit vector
  ExpectVector(v, {0, -1, 0});

  Vector3Df f = {7, 7, 7};
  f.Normalize({0, 0, 0});
  ExpectVector(f, {0, 0, 0}, 0);
}

TEST(Vector3D, LengthAndItsEstimateInBothPrecisions) {
  // The expected estimate is the largest absolute component plus half the smallest; the middle one
  // doesn't count. For (3, -4, 1) that is 4 + 0.5 = 4.5, against a true length of about 5.1.
  const struct {
    Vector3D v;
    double length;
    double approx;
  } cases[] = {
      {{3, -4, 1}, std::sqrt(26.0), 4.5},
      {{1, 2, 3}, std::sqrt(14.0), 3.5},
      {{0, 0, 0}, 0, 0},
      {{-5, 0.5, 2}, std::sqrt(29.25), 5.25},
      {{3, 4, 12}, 13, 13.5},
  };
  for (const auto& c : cases) {
    const Vector3Df f = {float(c.v.x), float(c.v.y), float(c.v.z)};
    EXPECT_DOUBLE_EQ(c.v.GetLength(), c.length);
    EXPECT_DOUBLE_EQ(c.v.GetLengthApprox(), c.approx);
    EXPECT_FLOAT_EQ(f.GetLength(), float(c.length));
    EXPECT_FLOAT_EQ(f.GetLengthApprox(), float(c.approx));
  }
}

TEST(Vector3Df, FloatArithmeticRoundsOnce) {
  // The operands and results are all exact in float, so these comparisons allow no margin.
  Vector3Df v;
  v.Add({1, 2, 3}, {0.5f, -1, 4});
  ExpectVector(v, {1.5f, 1, 7}, 0);
  v.Subtract({1, 2, 3}, {0.5f, -1, 4});
  ExpectVector(v, {0.5f, 3, -1}, 0);
  v.Scale({1, 2, 3}, 0.5f);
  ExpectVector(v, {0.5f, 1, 1.5f}, 0);
  v.CrossProduct({0, 1, 0}, {0, 0, 1});
  ExpectVector(v, {1, 0, 0}, 0);
  // 16777217 is not a float; the dot product is exact because it is formed in double.
  EXPECT_EQ(Vector3Df({16777216, 1, 0}).DotProduct({1, 1, 0}), 16777217.0);
}

TEST(Vector3D, MultMatrixIsAffineAndIgnoresTheLastColumn) {
  Matrix matrix = Affine({{2, 0, 0}, {0, 0, 3}, {0, -1, 0}}, {1, 2, 3});
  Vector3D v;
  v.MultMatrix({1, 1, 1}, matrix);
  ExpectVector(v, {2 + 1, -1 + 2, 3 + 3});
  // The array is the same storage as m, row by row, so elements 3, 7, 11 and 15 are the last
  // column. Used as a perspective divisor they would give 5 - 2 + 9 + 0 = 12 for this point, and
  // the result would shrink.
  matrix.array[3] = 5;
  matrix.array[7] = -2;
  matrix.array[11] = 9;
  matrix.array[15] = 0;
  Vector3D unchanged;
  unchanged.MultMatrix({1, 1, 1}, matrix);
  ExpectVector(unchanged, v, 0);

  Vector3D fromFloat;
  fromFloat.MultMatrixf({1, 1, 1}, matrix);
  ExpectVector(fromFloat, v, 0);
  Vector3Df f;
  f.MultMatrix({1, 1, 1}, matrix);
  ExpectVector(f, {3, 1, 6}, 0);
}

TEST(Vector3D, DivideMatrixUndoesMultMatrix) {
  const double c = std::cos(0.7), s = std::sin(0.7);
  // The set goes from the identity through a rotation and a mirrored scaling, whose determinant is
  // -3, to a block with no zero entries. An inverse that handles only rotations would pass the
  // first two and fail the rest.
  const Matrix matrices[] = {
      Affine({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {0, 0, 0}),
      Affine({{c, s, 0}, {-s, c, 0}, {0, 0, 1}}, {5, -3, 2}),  // about z: element 1 is set
      Affine({{2, 0, 0}, {0, 0.5, 0}, {0, 0, -3}}, {1, 1, 1}),
      Affine({{1, 0.3, -0.2}, {0.4, 2, 0.1}, {-0.5, 0.6, 1.5}}, {-7, 0.25, 9}),
  };
  const Vector3D points[] = {{0, 0, 0}, {1, -2, 3}, {-100, 0.5, 42}};
  for (const Matrix& matrix : matrices) {
    for (const Vector3D& point : points) {
      Vector3D moved, back;
      moved.MultMatrix(point, matrix);
      ASSERT_TRUE(back.DivideMatrix(moved, matrix));
      ExpectVector(back, point, 1e-11);

      const Vector3Df pointf = {float(point.x), float(point.y), float(point.z)};
      Vector3Df movedf, backf;
      // The moved point is rounded to float before it is mapped back, and the inverse can enlarge
      // that error. With coordinates near 100 this needs a far wider margin than the double case.
      movedf.MultMatrix(pointf, matrix);
      ASSERT_TRUE(backf.DivideMatrix(movedf, matrix));
      ExpectVector(backf, pointf, 1e-4);
    }
  }
}

TEST(Vector3D, DivideBySingularMatrixFailsAndLeavesTheReceiver) {
  // The first matrix flattens z and the second has rows that are all multiples of (1, 2, 3). Their
  // entries are small integers, so the determinants come out as exactly 0 rather than as a
  // rounding remainder.
  const Matrix flat = Affine({{1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {1, 2, 3});
  const Matrix rank1 = Affine({{1, 2, 3}, {2, 4, 6}, {-1, -2, -3}}, {0, 0, 0});
  for (const Matrix& matrix : {flat, rank1}) {
    Vector3D v = {4, 5, 6};
    EXPECT_FALSE(v.DivideMatrix({1, 1, 1}, matrix));
    ExpectVector(v, {4, 5, 6}, 0);
    Vector3Df f = {4, 5, 6};
    EXPECT_FALSE(f.DivideMatrix({1, 1, 1}, matrix));
    ExpectVector(f, {4, 5, 6}, 0);
  }
}

// Positive on the side the normal points to, zero on the plane. It is a distance only when the
// normal has unit length; otherwise it is scaled by the normal's length.
double Side(const Plane& plane, const Vector3D& point) {
  return plane.normal.DotProduct(point) + plane.d;
}

TEST(Plane, FromPointsGivesAUnitNormalByTheOrderOfThePoints) {
  Plane plane;
  // The normal follows (v3 - v1) × (v2 - v1): here (0, 1, 0) × (1, 0, 0) = (0, 0, -1). Seen from
  // the side it points to, the points run clockwise.
  plane.FromPoints({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
  ExpectVector(plane.normal, {0, 0, -1});
  EXPECT_EQ(plane.d, 0);
  EXPECT_EQ(plane.c, -1);  // a, b, c are the normal's own storage

  const Vector3D v1 = {1, 2, 3}, v2 = {-2, 0, 5}, v3 = {4, -1, 1};
  plane.FromPoints(v1, v2, v3);
  EXPECT_NEAR(plane.normal.GetLength(), 1, tolerance);
  for (const Vector3D& v : {v1, v2, v3}) EXPECT_NEAR(Side(plane, v), 0, tolerance);
  Plane reversed;
  // Swapping the last two points swaps the factors of the cross product, so the normal flips.
  // Callers that rely on the inner side have to keep the order.
  reversed.FromPoints(v1, v3, v2);
  ExpectVector(reversed.normal, {-plane.a, -plane.b, -plane.c});

  Plane fromFloats;
  fromFloats.FromPointsf({1, 2, 3}, {-2, 0, 5}, {4, -1, 1});
  ExpectVector(fromFloats.normal, plane.normal);
  EXPECT_NEAR(fromFloats.d, plane.d, tolerance);
}

TEST(Plane, CollinearPointsGiveTheZeroPlane) {
  Plane plane;
  // Points on one line, or three equal points, span no plane: their cross product is zero and
  // normalizing keeps it so. The result is all zeros instead of NaN, which callers can test for.
  plane.FromPoints({1, 1, 1}, {2, 2, 2}, {4, 4, 4});
  ExpectVector(plane.normal, {0, 0, 0}, 0);
  EXPECT_EQ(plane.d, 0);
  plane.FromPointsf({1, 2, 3}, {1, 2, 3}, {1, 2, 3});
  ExpectVector(plane.normal, {0, 0, 0}, 0);
  EXPECT_EQ(plane.d, 0);
}

TEST(Plane, FromPointNormalKeepsTheNormalAsGiven) {
  Plane plane;
  // d is -(normal · point) = -(2·5) = -10. The normal isn't scaled to unit length, so the point at
  // z = 6, one unit away, gives 12 - 10 = 2.
  plane.FromPointNormal({0, 0, 2}, {7, 8, 5});
  ExpectVector(plane.normal, {0, 0, 2}, 0);
  EXPECT_EQ(plane.d, -10);
  EXPECT_GT(Side(plane, {0, 0, 6}), 0);  // the normal's side is the inner one
  EXPECT_LT(Side(plane, {0, 0, 4}), 0);
}

TEST(Plane, MultMatrixMovesThePlaneWithItsPoints) {
  const double c = std::cos(0.4), s = std::sin(0.4);
  const Matrix move = Affine({{c, 0, -s}, {0, 2, 0}, {s, 0, c}}, {3, -1, 4});
  // Points multiply as rows from the left, so for plane and point to keep a zero product, the
  // plane has to go through the inverse transpose. The stretch by 2 in y matters here: for a pure
  // rotation the 3×3 block of that matrix equals the original block.
  Matrix inverse, inverseTranspose, transpose;
  inverse.Inverse(move);
  inverseTranspose.Transpose(inverse);
  transpose.Transpose(move);

  Plane plane, moved, intoObject;
  plane.FromPoints({1, 0, 0}, {0, 1, 0}, {0, 0, 1});
  moved.MultMatrix(plane, inverseTranspose);
  // The transpose of the original matrix cancels the inverse transpose, so this takes the plane
  // back without another inversion.
  intoObject.MultMatrix(moved, transpose);
  for (const Vector3D& point : {Vector3D{1, 0, 0}, Vector3D{0, 1, 0}, Vector3D{2, 2, -3}}) {
    Vector3D image;
    image.MultMatrix(point, move);
    EXPECT_NEAR(Side(moved, image), 0, 1e-12);
  }
  // Inner points stay inner.
  Vector3D inner;
  inner.MultMatrix({0, 0, 0}, move);
  // A positive product means that the origin and its image lie on the same side of their planes,
  // whatever the length of the normals.
  EXPECT_GT(Side(plane, {0, 0, 0}) * Side(moved, inner), 0);
  // Back into the space the matrix maps from: the plane it started as.
  ExpectVector(intoObject.normal, plane.normal, 1e-12);
  EXPECT_NEAR(intoObject.d, plane.d, 1e-12);
}

TEST(Plane, IntersectLineAtKnownPoints) {
  // The crossing is p0 + t·delta with t = -(normal · p0 + d) / (normal · delta). In the first case
  // t = 5 / 2 = 2.5, so z reaches 2.5·2 = 5. The delta need not have unit length.
  const struct {
    Plane plane;
    Line line;
    Vector3D expected;
  } cases[] = {
      {{{{0, 0, 1}}, -5}, {{1, 2, 0}, {0, 0, 2}}, {1, 2, 5}},
      {{{{1, 1, 1}}, -3}, {{0, 0, 0}, {1, 1, 1}}, {1, 1, 1}},
      {{{{1, 0, 0}}, 2}, {{5, 5, 5}, {-1, -2, 0}}, {-2, -9, 5}},  // behind p0: t < 0
      {{{{0, 3, 4}}, 0}, {{1, 4, -3}, {0, 0, 1e6}}, {1, 4, -3}},  // p0 on the plane
  };
  for (const auto& c : cases) {
    Vector3D point;
    ASSERT_TRUE(c.plane.IntersectLine(c.line, point));
    ExpectVector(point, c.expected);
    Vector3Df pointf;
    ASSERT_TRUE(c.plane.IntersectLinef(c.line, pointf));
    ExpectVector(pointf, {float(c.expected.x), float(c.expected.y), float(c.expected.z)});
  }
}

TEST(Plane, ParallelLineMissesCleanly) {
  const Plane plane = {{{0, 0, 1}}, -5};
  // Holds values no answer would give, so a write to the output shows. Here normal · delta is 0
  // while p0 is 5 units off the plane, so there is no crossing to report.
  Vector3D point = {9, 9, 9};
  EXPECT_FALSE(plane.IntersectLine({{1, 2, 0}, {1, 1, 0}}, point));
  ExpectVector(point, {9, 9, 9}, 0);
  Vector3Df pointf = {9, 9, 9};
  EXPECT_FALSE(plane.IntersectLinef({{1, 2, 0}, {1, 1, 0}}, pointf));
  ExpectVector(pointf, {9, 9, 9}, 0);
  // A zero delta is parallel to every plane.
  EXPECT_FALSE(plane.IntersectLine({{1, 2, 0}, {0, 0, 0}}, point));

  // Lying in the plane, every point is on it: p0 is given.
  EXPECT_TRUE(plane.IntersectLine({{1, 2, 5}, {1, 1, 0}}, point));
  ExpectVector(point, {1, 2, 5}, 0);
}

class VectorRegistration : public ovrin::test::RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    RegisterModule_Vector3D(module);
    RegisterModule_Plane(module);
  }
  void TearDown() override {
    UnregisterModule_Plane(module);
    UnregisterModule_Vector3D(module);
    RuntimeFixture::TearDown();
  }

  Class* Find(const char* name) { return oSystem_FindClass(module, name); }

  // Gives -1 for a member that isn't found, because 0 is a real offset: the plane's normal lies
  // there.
  int OffsetOf(Class* cls, const char* member) {
    ovrin::uint offset = 0;
    return oClass_FindDataMemberAndOffset(cls, member, &offset, module, nullptr, nullptr)
               ? static_cast<int>(offset)
               : -1;
  }

  template <typename Function>
  Function Body(Class* cls, const char* name) {
    // The cast checks nothing, so the type asked for has to match the registered function exactly:
    // the receiver comes first as a pointer, and struct arguments are pointers too, even where the
    // method's signature text shows them by value.
    Method* method = oClass_FindMethod(cls, name, module);
    return method ? reinterpret_cast<Function>(method->function) : nullptr;
  }
};

TEST_F(VectorRegistration, StructsWithTheirMembersInPlace) {
  // The sizes and offsets pin down the memory layout: a plane is four doubles, 32 bytes. Its c at
  // 16 lies inside the normal at 0, since a, b and c name the same storage as the normal's x, y
  // and z.
  const struct {
    const char* name;
    int size;
    const char* member;
    int offset;
  } cases[] = {
      {"ovrin::gfx3D::Vector3D", 24, "z", 16}, {"ovrin::gfx3D::Vector3Df", 12, "z", 8},
      {"ovrin::gfx3D::Line", 48, "delta", 24},  {"ovrin::gfx3D::Plane", 32, "d", 24},
      {"ovrin::gfx3D::Plane", 32, "c", 16},     {"ovrin::gfx3D::Plane", 32, "normal", 0},
  };
  for (const auto& c : cases) {
    Class* cls = Find(c.name);
    ASSERT_NE(cls, nullptr) << c.name;
    EXPECT_EQ(cls->type, structClass);
    EXPECT_EQ(cls->size, c.size) << c.name;
    EXPECT_EQ(OffsetOf(cls, c.member), c.offset) << c.name << "::" << c.member;
  }
}

TEST_F(VectorRegistration, MethodsAndPropertiesCallThrough) {
  Class* vector = Find("ovrin::gfx3D::Vector3D");
  ASSERT_NE(vector, nullptr);
  Method* add = oClass_FindMethod(vector, "Add", module);
  ASSERT_NE(add, nullptr);
  EXPECT_STREQ(add->dataTypeString,
               "void Add(ovrin::gfx3D::Vector3D vector1, ovrin::gfx3D::Vector3D vector2)");
  auto addBody = Body<void (*)(Vector3D*, const Vector3D*, const Vector3D*)>(vector, "Add");
  Vector3D sum, a = {1, 2, 3}, b = {4, 5, 6};
  addBody(&sum, &a, &b);
  ExpectVector(sum, {5, 7, 9}, 0);

  Vector3D v = {3, -4, 1};
  // Reads through the registered property instead of the C++ method, so a getter attached to the
  // wrong name would give another number than 4 + 0.5.
  EXPECT_DOUBLE_EQ(GetProperty<double>(oClass_FindProperty(vector, "lengthApprox", module), &v),
                   4.5);
  Vector3Df f = {3, 4, 0};
  Class* vectorf = Find("ovrin::gfx3D::Vector3Df");
  EXPECT_FLOAT_EQ(GetProperty<float>(oClass_FindProperty(vectorf, "length", module), &f), 5);
  // The variants ending in f take float operands and exist only for the double vector; Vector3Df
  // must not register them.
  EXPECT_EQ(oClass_FindMethod(vectorf, "DotProductf", module), nullptr);
  EXPECT_EQ(oClass_FindMethod(vectorf, "MultMatrixf", module), nullptr);

  Class* plane = Find("ovrin::gfx3D::Plane");
  auto intersect = Body<bool (*)(const Plane*, const Line*, Vector3D*)>(plane, "IntersectLine");
  ASSERT_NE(intersect, nullptr);
  const Plane z5 = {{{0, 0, 1}}, -5};
  const Line line = {{1, 2, 0}, {0, 0, 2}};
  Vector3D point;
  EXPECT_TRUE(intersect(&z5, &line, &point));
  ExpectVector(point, {1, 2, 5}, 0);
}

}  // namespace
