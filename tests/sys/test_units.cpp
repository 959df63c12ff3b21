/*
 * Checks integer boxes, the conversions between units of angle and distance, and the text form of
 * integers with infinite ends, first by direct calls. Box sides are inclusive, and the expected
 * values throughout depend on that. The fixture tests then register the same types with the
 * runtime and reach them through its tables: classes by name, conversions and properties through
 * stored function pointers, and text forms through virtual slots. The fixture has to set up the
 * runtime and the scalar types before the units, and removes the units before the runtime.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "com/instance.h"
#include "com/runtimeFiles.h"
#include "sys/units.h"
#include "tests/support/runtime_fixture.h"

using namespace ovrin::com;
using ovrin::int64;
using ovrin::uint;
using namespace ovrin::sys;

namespace {

// Compares the sides exactly, so two boxes that are both empty but have different sides do not
// match. An expected empty result must be the very box that Box::Empty() returns.
bool SameBox(const Box& a, const Box& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const Box& box) {
  return "{" + std::to_string(box.left) + ", " + std::to_string(box.top) + ", " +
         std::to_string(box.right) + ", " + std::to_string(box.bottom) + "}";
}

struct ClipCase {
  Box box;
  Box against;
  Box expected;
};

// The intersection takes the larger left and top and the smaller right and bottom: 0 to 9 against
// 5 to 20 leaves 5 to 9. If a side then passes its opposite, the result is the one fixed empty
// box.
TEST(Box, ClipIntersectsOrEmpties) {
  const Box empty = Box::Empty();
  const ClipCase cases[] = {
      {{0, 0, 9, 9}, {5, 5, 20, 20}, {5, 5, 9, 9}},
      {{0, 0, 9, 9}, {10, 10, 20, 20}, empty},
      {{0, 0, 9, 9}, {9, 9, 20, 20}, {9, 9, 9, 9}},  // one shared corner pixel is kept
      {{0, 0, 9, 9}, {-5, -5, 50, 50}, {0, 0, 9, 9}},
      {{0, 0, 9, 9}, {20, 0, 30, 9}, empty},  // beside, sharing the rows only
      {empty, {0, 0, 9, 9}, empty},            // the empty box stays empty
  };
  for (const ClipCase& c : cases) {
    // Clip changes the box in place, so it works on a copy and the message can still show the
    // original.
    Box box = c.box;
    box.Clip(&c.against);
    EXPECT_TRUE(SameBox(box, c.expected)) << Text(c.box) << " against " << Text(c.against)
                                          << " gave " << Text(box);
  }
}

// With left at the largest int and right at the smallest, no coordinate lies between them, and
// taking the larger left or the smaller right in a further clip keeps it that way.
TEST(Box, EmptyBoxIsTheIntRangeTurnedInsideOut) {
  Box box = {0, 0, 9, 9};
  const Box against = {10, 10, 20, 20};
  box.Clip(&against);
  EXPECT_EQ(box.left, 0x7FFFFFFF);
  EXPECT_EQ(box.top, 0x7FFFFFFF);
  // The literal 0x80000000 is unsigned, so the side is cast to compare bit patterns without mixing
  // signs.
  EXPECT_EQ(static_cast<unsigned>(box.right), 0x80000000u);
  EXPECT_EQ(static_cast<unsigned>(box.bottom), 0x80000000u);
}

// A null box sets no limits, and the offset given with it does not move the box either.
TEST(Box, ClipAgainstNullLeavesTheBox) {
  Box box = {1, 2, 3, 4};
  box.Clip(nullptr);
  box.ClipOffset(nullptr, 5, 5);
  EXPECT_TRUE(SameBox(box, {1, 2, 3, 4}));
}

struct ClipOffsetCase {
  Box box;
  Box against;
  int x, y;
  Box expected;
};

// The box is moved by the offset, clipped and given back in its own coordinates. At x = 95 the
// right side lies at 104, is cut to 99 and returns as 99 - 95 = 4; at x = -3 the left side becomes
// 0 + 3 = 3. The empty box needs care because 0x7FFFFFFF + 95 does not fit in an int.
TEST(Box, ClipOffsetKeepsUnmovedCoordinates) {
  const Box empty = Box::Empty();
  const ClipOffsetCase cases[] = {
      {{0, 0, 9, 9}, {0, 0, 99, 99}, 95, 0, {0, 0, 4, 9}},
      {{0, 0, 9, 9}, {0, 0, 99, 99}, -3, -4, {3, 4, 9, 9}},
      {{0, 0, 9, 9}, {0, 0, 99, 99}, 10, 10, {0, 0, 9, 9}},
      {{0, 0, 9, 9}, {0, 0, 99, 99}, 100, 0, empty},
      {{0, 0, 9, 9}, {0, 0, 99, 99}, 0, -10, empty},
      // Offsets near the ends of the int range must not wrap into a false overlap.
      {{0, 0, 9, 9}, {0, 0, 99, 99}, 0x7FFFFFF0, 0, empty},
      {empty, {0, 0, 99, 99}, 95, 0, empty},
      {empty, {0, 0, 99, 99}, -95, 0, empty},
  };
  for (const ClipOffsetCase& c : cases) {
    Box box = c.box;
    box.ClipOffset(&c.against, c.x, c.y);
    EXPECT_TRUE(SameBox(box, c.expected)) << Text(c.box) << " at (" << c.x << ", " << c.y
                                          << ") gave " << Text(box);
  }
}

// Meeting, unlike overlapping, counts a shared edge row, column or corner.
TEST(Box, OverlapIsStrictMeetingIsNotAndBothAreSymmetric) {
  // Two boxes that share just column 9 meet but do not overlap; sharing columns 8 and 9 makes them
  // overlap. Meets agrees with Clip, which keeps a single shared corner pixel.
  const struct {
    Box a, b;
    bool overlap;
    bool meets;
  } cases[] = {
      {{0, 0, 9, 9}, {9, 0, 19, 9}, false, true},  // sharing only column 9
      {{0, 0, 9, 9}, {8, 0, 19, 9}, true, true},
      {{0, 0, 9, 9}, {0, 9, 9, 19}, false, true},  // sharing only row 9
      {{0, 0, 9, 9}, {9, 9, 19, 19}, false, true},  // sharing only the corner pixel
      {{0, 0, 9, 9}, {2, 2, 3, 3}, true, true},    // one inside the other
      {{0, 0, 9, 9}, {10, 0, 19, 9}, false, false},  // side by side
      {{0, 0, 9, 9}, {0, 10, 9, 19}, false, false},
      {{0, 0, 9, 9}, {5, 20, 5, 30}, false, false},  // the columns meet, the rows do not
      {{0, 0, 9, 9}, {20, 20, 30, 30}, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a.Overlap(c.b), c.overlap) << Text(c.a) << " and " << Text(c.b);
    EXPECT_EQ(c.b.Overlap(c.a), c.overlap) << Text(c.b) << " and " << Text(c.a);
    EXPECT_EQ(c.a.Meets(c.b), c.meets) << Text(c.a) << " meeting " << Text(c.b);
    EXPECT_EQ(c.b.Meets(c.a), c.meets) << Text(c.b) << " meeting " << Text(c.a);
  }
}

// Right and bottom belong to the box: 9 is inside and 10 is the first coordinate outside.
TEST(Box, PointsOnTheEdgesAreInside) {
  const Box box = {0, 0, 9, 9};
  const struct {
    Point point;
    bool inside;
  } cases[] = {{{9, 9}, true}, {{0, 0}, true}, {{0, 9}, true}, {{10, 9}, false},
               {{5, -1}, false}, {{-1, 5}, false}, {{5, 10}, false}};
  for (const auto& c : cases)
    EXPECT_EQ(box.IsPointInside(c.point), c.inside) << c.point.x << ", " << c.point.y;
}

TEST(Box, ContainingABoxIncludesItsEdges) {
  const Box outer = {0, 0, 9, 9};
  const struct {
    Box inner;
    bool contained;
  } cases[] = {
      {{0, 0, 9, 9}, true},  {{2, 3, 4, 5}, true},   {{0, 0, 10, 9}, false},
      {{-1, 0, 9, 9}, false}, {{0, -1, 9, 9}, false}, {{0, 0, 9, 10}, false},
      {{20, 20, 30, 30}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(outer.Contains(c.inner), c.contained) << Text(c.inner);
  // The empty box starts at the largest int, so no ordinary box can begin inside it.
  EXPECT_FALSE(Box::Empty().Contains(outer));
}

// Equal sides make a box one pixel wide, which is not empty. The last row shows why the width is
// no substitute for comparing sides: the full int range is 2^32 wide, which would wrap to 0.
TEST(Box, EmptyWhenEitherSidePassesItsOpposite) {
  const struct {
    Box box;
    bool empty;
  } cases[] = {{{3, 3, 3, 3}, false}, {{3, 3, 2, 3}, true}, {{3, 3, 3, 2}, true},
               {Box::Empty(), true}, {{MININT, MININT, MAXINT, MAXINT}, false}};
  for (const auto& c : cases) EXPECT_EQ(c.box.IsEmpty(), c.empty) << Text(c.box);
}

// Points beyond the int range must not wrap into the box when narrowed.
TEST(Box, WidePointsOutsideTheIntRangeAreOutside) {
  // Cut to 32 bits, 1 << 32 becomes 0 and (1 << 32) + 5 becomes 5, both inside this box, so the
  // comparison has to be made in 64 bits.
  const Box box = {0, 0, 9, 9};
  EXPECT_TRUE(box.Contains(int64{9}, int64{0}));
  EXPECT_FALSE(box.Contains(int64{1} << 32, int64{0}));
  EXPECT_FALSE(box.Contains(int64{5}, (int64{1} << 32) + 5));
  const Box whole = {MININT, MININT, MAXINT, MAXINT};
  // Narrowed, MAXINT + 1 would turn into MININT, which this box contains.
  EXPECT_FALSE(whole.Contains(int64{MAXINT} + 1, int64{0}));
  EXPECT_TRUE(whole.Contains(int64{MININT}, int64{MAXINT}));
}

// Width is right - left + 1. Setting a size moves the right or bottom side and keeps left and top:
// width 10 from left 3 gives 3 + 10 - 1 = 12.
TEST(Box, WidthAndHeightCountBothEnds) {
  Box box = {3, 0, 3, 0};
  EXPECT_EQ(box.GetWidth(), 1);
  EXPECT_EQ(box.GetHeight(), 1);
  box.SetWidth(10);
  box.SetHeight(4);
  EXPECT_TRUE(SameBox(box, {3, 0, 12, 3}));
}

TEST(Units, ConversionsUseSinglePrecisionFactors) {
  EXPECT_EQ(DegreesToRadians(180), Pi);
  EXPECT_EQ(DegreesFromRadians(Pi), 180.0);
  // The digits past 0.3048 come from rounding the factor to single precision and widening it
  // again. A double factor would fail this exact comparison.
  EXPECT_EQ(FeetToMeters(1), 0.30480000376701355);
  EXPECT_EQ(NauticalMilesToMeters(1), 1852.0);
  EXPECT_EQ(NauticalMilesFromMeters(1852), 1.0);
  EXPECT_EQ(CentimetersToMeters(250), 2.5);
  EXPECT_EQ(CentimetersFromMeters(2.5), 250.0);
  // Radians and meters are the units in which Angle and Distance are held, so these two
  // conversions return the number unchanged.
  EXPECT_EQ(RadiansToAngle(1.25), 1.25);
  EXPECT_EQ(MetersToDistance(7.5), 7.5);
}

// EXPECT_DOUBLE_EQ tolerates a difference of four units in the last place, which covers the
// rounding of the two steps.
TEST(Units, FeetRoundTripThroughMeters) {
  for (double feet : {1.0, 3.0, 1000.0, -12.5})
    EXPECT_DOUBLE_EQ(FeetFromMeters(FeetToMeters(feet)), feet);
}

TEST(Units, PolarPointConvertsToAndFromWorldPoint) {
  PolarPoint polar = {Pi / 2, 2};
  WorldPoint world;
  polar.GetWorldPoint(&world);
  // Pi / 2 is rounded, so its cosine is about 6e-17 and not exactly 0; hence the tolerance.
  EXPECT_NEAR(world.x, 0, 1e-15);
  EXPECT_DOUBLE_EQ(world.y, 2);

  // A point in the second quadrant. The angle needs the signs of both coordinates, as the
  // arctangent of 4 / -3 alone would point into the fourth.
  const WorldPoint corner = {-3, 4};
  polar.SetWorldPoint(&corner);
  EXPECT_DOUBLE_EQ(polar.distance, 5);
  EXPECT_DOUBLE_EQ(polar.angle, atan2(4.0, -3.0));
  polar.GetWorldPoint(&world);
  EXPECT_DOUBLE_EQ(world.x, -3);
  EXPECT_DOUBLE_EQ(world.y, 4);
}

// Only the two ends of the int range print as words; MAXINT - 1 is an ordinary number.
TEST(MinMaxValue, PrintsInfinities) {
  const struct {
    MinMaxValue value;
    const char* text;
  } cases[] = {{MAXINT, "Inf"}, {MININT, "-Inf"}, {0, "0"}, {-17, "-17"}, {MAXINT - 1, "2147483646"}};
  for (const auto& c : cases) {
    char text[64];
    // The returned pointer must be the caller's own buffer, not merely an equal text.
    EXPECT_EQ(MinMaxValue_OnGetString(nullptr, &c.value, text, nullptr, nullptr), text);
    EXPECT_STREQ(text, c.text);
  }
}

// Base zero lets the prefix choose the base: 0x10 is 16 and 010 is octal, 8. Only the whole word
// counts as infinity, so infinite is read as a number without digits and gives 0, as does an empty
// text; both still report success.
TEST(MinMaxValue, ReadsInfinitiesInAnyCaseAndNumbersInBaseZero) {
  const struct {
    const char* text;
    MinMaxValue value;
  } cases[] = {{"inf", MAXINT}, {"INF", MAXINT}, {"iNf", MAXINT}, {"-inf", MININT},
               {"-INF", MININT}, {"0x10", 16},   {"010", 8},      {"42", 42},
               {"-5", -5},       {"", 0},        {"infinite", 0}};
  for (const auto& c : cases) {
    // Differs from the expected values, so the rows that expect 0 prove that it was stored.
    MinMaxValue value = 1234;
    EXPECT_TRUE(MinMaxValue_OnGetDataFromString(nullptr, &value, c.text)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(MinMaxValue, NullTextFailsAndStoresNothing) {
  MinMaxValue value = 1234;
  EXPECT_FALSE(MinMaxValue_OnGetDataFromString(nullptr, &value, nullptr));
  EXPECT_EQ(value, 1234);
}

// ---- What the runtime learns about these types ----

class UnitsFixture : public ovrin::test::RuntimeFixture {
 protected:
  // The base set-up comes first because the registrations below use its module and app. The scalar
  // types follow, so that they exist when the units that name them are registered.
  void SetUp() override {
    RuntimeFixture::SetUp();
    RegisterBuiltIn("int");
    RegisterBuiltIn("double");
    RegisterModule_units(module);
  }
  // The reverse of SetUp: the units are unregistered while the runtime they belong to still
  // exists.
  void TearDown() override {
    UnregisterModule_units(module);
    RuntimeFixture::TearDown();
  }

  Class* Find(const char* name) { return oSystem_FindClass(module, name); }

  // The fixture declares the root type's slots without declaration texts, so
  // they are found in the root's own tree rather than by oClass_FindMethod.
  int RootSlot(const char* name) {
    // The tree hands back a general node, which is read as a Method here. A missing name gives -1,
    // which the callers' check for a slot above 0 turns into a failure.
    auto* method = reinterpret_cast<Method*>(classRoot->methods.FindString(name));
    return method ? method->vid : -1;
  }

  // The scalar types the units build on, registered as start-up does.
  void RegisterBuiltIn(const char* name) {
    Class* cls = oSystem_RegisterClass(normalClass, name, nullptr, 0, 0, nullptr, nullptr, app,
                                       baseSystemAccess, publicAccess);
    cls->type = systemClass;
    // The text set by the registration is released before its pointer is replaced with a new copy,
    // so the class holds one string of its own.
    oSystem_Delete(cls->dataTypeString);
    cls->dataTypeString = ovrin::sys::CopyString(name);
  }

  // The conversion that `unit` registered towards `target`.
  Property* Conversion(const char* unit, const char* target) {
    // Walks the linked list of conversions and compares the full name, namespace included. Null
    // means that either the unit or the conversion is not registered.
    Class* cls = Find(unit);
    if (!cls) return nullptr;
    for (auto* p = static_cast<Property*>(cls->conversions.first); p; p = p->next)
      if (!strcmp(p->name, target)) return p;
    return nullptr;
  }
};

// A unit is stored as its plain scalar, so its size is that of the int or double. Names are found
// both with the namespace and without it.
TEST_F(UnitsFixture, UnitsAreNumbersOfTheirBaseType) {
  const struct {
    const char* name;
    const char* dataType;
    int size;
  } cases[] = {{"ovrin::sys::MinMaxValue", "int", 4}, {"Angle", "double", 8},
               {"Degrees", "double", 8},             {"Radians", "double", 8},
               {"Distance", "double", 8},            {"NauticalMiles", "double", 8}};
  for (const auto& c : cases) {
    Class* cls = Find(c.name);
    ASSERT_NE(cls, nullptr) << c.name;
    EXPECT_EQ(cls->type, unitClass) << c.name;
    EXPECT_STREQ(cls->dataTypeString, c.dataType) << c.name;
    EXPECT_EQ(cls->size, c.size) << c.name;
  }
  // Units of one quantity share a base class, which ties Degrees to Angle and Feet to Distance.
  EXPECT_EQ(Find("Degrees")->base, Find("Angle"));
  EXPECT_EQ(Find("Feet")->base, Find("Distance"));
}

TEST_F(UnitsFixture, ConversionPropertiesConvertBothWays) {
  using Convert = double (*)(double);
  const struct {
    const char* unit;
    const char* target;
    double value, converted;
  } cases[] = {
      {"Degrees", "ovrin::sys::Radians", 180, Pi},
      {"Radians", "ovrin::sys::Angle", 2.5, 2.5},
      {"Feet", "ovrin::sys::Meters", 1, 0.30480000376701355},
      {"NauticalMiles", "ovrin::sys::Meters", 1, 1852},
      {"Centimeters", "ovrin::sys::Meters", 50, 0.5},
      {"Meters", "ovrin::sys::Distance", 3, 3},
  };
  for (const auto& c : cases) {
    Property* conversion = Conversion(c.unit, c.target);
    ASSERT_NE(conversion, nullptr) << c.unit;
    EXPECT_TRUE(conversion->conversion);
    // Get converts from the unit to the target and Set goes back. The pointers are stored without
    // their signature, so the cast must match the real functions, which take and return a double.
    EXPECT_EQ(reinterpret_cast<Convert>(conversion->Get)(c.value), c.converted) << c.unit;
    EXPECT_DOUBLE_EQ(reinterpret_cast<Convert>(conversion->Set)(c.converted), c.value) << c.unit;
  }
  // WorldPoint is a record and not a number, so this conversion does not fit the table above and
  // only its presence is checked.
  EXPECT_NE(Conversion("ovrin::sys::PolarPoint", "ovrin::sys::WorldPoint"), nullptr);
}

TEST_F(UnitsFixture, MinMaxValueTextFormsAnswerThroughItsSlots) {
  Class* minMax = Find("MinMaxValue");
  ASSERT_NE(minMax, nullptr);
  VirtualSlot<char*(Class*, const MinMaxValue*, char*, void*, bool*)> onGetString;
  VirtualSlot<bool(Class*, MinMaxValue*, const char*)> onGetDataFromString;
  // The slot number comes from the root class, but OfClass looks it up in MinMaxValue, so the call
  // must end in the functions registered for that type.
  onGetString.vid = RootSlot("OnGetString");
  onGetDataFromString.vid = RootSlot("OnGetDataFromString");
  ASSERT_GT(onGetString.vid, 0);
  ASSERT_GT(onGetDataFromString.vid, 0);

  MinMaxValue value = 0;
  EXPECT_TRUE(onGetDataFromString.OfClass(minMax, minMax, &value, "INF"));
  EXPECT_EQ(value, MAXINT);
  char text[64];
  EXPECT_STREQ(onGetString.OfClass(minMax, minMax, &value, text, nullptr, nullptr), "Inf");
}

TEST_F(UnitsFixture, BoxMembersAndPropertiesMatchTheRecord) {
  Class* box = Find("Box");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->type, structClass);
  EXPECT_EQ(box->size, static_cast<int>(sizeof(Box)));
  const char* sides[] = {"left", "top", "right", "bottom"};
  for (uint i = 0; i < 4; i++) {
    uint offset = 0;
    EXPECT_NE(oClass_FindDataMemberAndOffset(box, sides[i], &offset, module, nullptr, nullptr),
              nullptr);
    // The sides are four ints in a row, so right, with index 2, must be registered at byte 8.
    EXPECT_EQ(offset, i * 4) << sides[i];
  }
  Box record = {3, 0, 3, 0};
  Property* width = oClass_FindProperty(box, "width", module);
  Property* height = oClass_FindProperty(box, "height", module);
  EXPECT_EQ(GetProperty<int>(width, &record), 1);
  // Setting the property must run SetHeight and not store the number directly: bottom becomes 0 +
  // 5 - 1 = 4.
  SetProperty<int>(height, &record, 5);
  EXPECT_EQ(record.bottom, 4);

  Class* polar = Find("PolarPoint");
  uint offset = 0;
  DataMember* distance =
      oClass_FindDataMemberAndOffset(polar, "distance", &offset, module, nullptr, nullptr);
  ASSERT_NE(distance, nullptr);
  // The registered offset must match the compiler's layout, because the runtime reaches the member
  // through that number.
  EXPECT_EQ(offset, static_cast<uint>(offsetof(PolarPoint, distance)));
  EXPECT_STREQ(distance->dataTypeString, "ovrin::sys::NauticalMiles");
}

}  // namespace
