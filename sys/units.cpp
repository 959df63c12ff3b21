/*
 * Clips and tests inclusive pixel boxes, converts between angle and length units and between polar
 * and plane points, and describes all of these types to the runtime. Each unit conversion is a
 * pair of plain functions on doubles, which RegisterUnits passes to DeclareConvertedUnit to become
 * a property of the unit. Angles lead to Radians and lengths to Meters, so a unit needs a factor
 * to only one other. RegisterModule_units registers the units first, because the members of the
 * geometric records name them, and the text constants last.
 */
#include "sys/units.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "com/registration.h"
#include "com/runtimeFiles.h"

namespace ovrin::sys {

// Offsets move boxes by any int, and the empty box sits at the ends of the
// int range, so sides and offsets are added without overflow.
static long long Moved(int side, int offset) { return static_cast<long long>(side) + offset; }
// Undoes Moved: finds the side that lands on the given place once the offset is added. For place
// 100 and offset 30 it gives 70.
static int Unmoved(int side, int offset) {
  return static_cast<int>(static_cast<long long>(side) - offset);
}

// Each side takes the tighter of the two values, so 0..9 clipped by 5..20 becomes 5..9.
void Box::Clip(const Box* against) {
  if (!against) return;
  if (against->left > left) left = against->left;
  if (against->top > top) top = against->top;
  if (against->right < right) right = against->right;
  if (against->bottom < bottom) bottom = against->bottom;
  // The sides are already clipped here, so a gap shows as a side left beyond the other box: 0..9
  // against 20..29 now has left 20 and right 9, and 9 < 20 makes it Empty(). The comparisons are
  // strict, so boxes sharing one column keep it. A box that came in inverted within `against`
  // keeps its own sides; ask IsEmpty rather than compare with Empty().
  if (left > against->right || top > against->bottom || right < against->left ||
      bottom < against->top)
    *this = Empty();
}

// Compares moved sides but stores unmoved ones. For the box 0..9, x = 5 and a limit of 0..10, the
// right side would land on 14, so it becomes 10 - 5 = 5, while left stays 0.
void Box::ClipOffset(const Box* against, int x, int y) {
  if (!against) return;
  if (Moved(left, x) < against->left) left = Unmoved(against->left, x);
  if (Moved(top, y) < against->top) top = Unmoved(against->top, y);
  if (Moved(right, x) > against->right) right = Unmoved(against->right, x);
  if (Moved(bottom, y) > against->bottom) bottom = Unmoved(against->bottom, y);
  // The same test for a gap as in Clip, on moved sides. The wide sums matter for an empty box:
  // MAXINT + 10 stays beyond each limit instead of wrapping round to a negative column.
  if (Moved(left, x) > against->right || Moved(top, y) > against->bottom ||
      Moved(right, x) < against->left || Moved(bottom, y) < against->top)
    *this = Empty();
}

bool Box::IsPointInside(const Point& point) const { return Contains(point.x, point.y); }

// The strict comparisons make 0..9 and 9..20 miss each other, and a box one column wide does not
// even overlap itself, since 5 < 5 fails.
bool Box::Overlap(const Box& box) const {
  return left < box.right && box.left < right && top < box.bottom && box.top < bottom;
}

// Each side is compared only with its counterpart, so Empty(), with left and top at MAXINT and
// right and bottom at MININT, passes for every box.
bool Box::Contains(const Box& inner) const {
  return left <= inner.left && inner.right <= right && top <= inner.top && inner.bottom <= bottom;
}

bool Box::Contains(int64 x, int64 y) const {
  return left <= x && x <= right && top <= y && y <= bottom;
}

// With both ends included, 0..9 and 9..20 meet in column 9, while 0..9 and 10..20 are merely
// adjacent and do not.
bool Box::Meets(const Box& box) const {
  return left <= box.right && box.left <= right && top <= box.bottom && box.top <= bottom;
}

// The conversion factors are single-precision constants, so the foot is the
// float nearest 0.3048; products are formed in extended precision.
using Extended = long double;
constexpr float degreesPerHalfTurn = 180.0f;
constexpr float centimetersPerMeter = 100.0f;
// The only factor here that a float cannot hold exactly. Writing it as a double would change the
// low digits of every foot conversion.
constexpr float metersPerFoot = 0.3048f;
constexpr float metersPerNauticalMile = 1852.0f;

// A plain Angle counts in radians, so both directions return the number unchanged. They exist
// because DeclareConvertedUnit takes a function for each direction.
Angle RadiansToAngle(Radians value) { return value; }
Radians RadiansFromAngle(Angle value) { return value; }

// The result is rounded to double once, after both steps: 90 * Pi / 180 gives Pi / 2.
Radians DegreesToRadians(Degrees value) {
  return static_cast<double>(Extended(value) * Extended(Pi) / degreesPerHalfTurn);
}

Degrees DegreesFromRadians(Radians value) {
  return static_cast<double>(Extended(value) * degreesPerHalfTurn / Extended(Pi));
}

// A plain Distance counts in meters, hence the identity both ways.
Distance MetersToDistance(Meters value) { return value; }
Meters MetersFromDistance(Distance value) { return value; }

Meters CentimetersToMeters(Centimeters value) {
  return static_cast<double>(Extended(value) / centimetersPerMeter);
}

Centimeters CentimetersFromMeters(Meters value) {
  return static_cast<double>(Extended(value) * centimetersPerMeter);
}

// Multiplies towards meters and divides on the way back: 100 feet are 30.48 meters.
Meters FeetToMeters(Feet value) { return static_cast<double>(Extended(value) * metersPerFoot); }
Feet FeetFromMeters(Meters value) { return static_cast<double>(Extended(value) / metersPerFoot); }

Meters NauticalMilesToMeters(NauticalMiles value) {
  return static_cast<double>(Extended(value) * metersPerNauticalMile);
}

NauticalMiles NauticalMilesFromMeters(Meters value) {
  return static_cast<double>(Extended(value) / metersPerNauticalMile);
}

void PolarPoint::GetWorldPoint(WorldPoint* point) const {
  point->x = cos(angle) * distance;
  point->y = sin(angle) * distance;
}

// atan2 looks at both signs, so the angle is right in all four quadrants and lies between -Pi and
// Pi. The point (3, 4) gives distance 5 and an angle of about 0.927. The distance is never
// negative, so a polar point with a negative one does not come back unchanged.
void PolarPoint::SetWorldPoint(const WorldPoint* point) {
  angle = atan2(point->y, point->x);
  distance = sqrt(point->x * point->x + point->y * point->y);
}

// The caller's buffer needs at least 12 bytes: MININT is written as "-Inf", which leaves
// -2147483647 as the longest number, 11 characters and the terminator.
char* MinMaxValue_OnGetString(com::Class*, const MinMaxValue* value, char* tempString, void*,
                              bool*) {
  if (*value == MAXINT)
    strcpy(tempString, "Inf");
  else if (*value == MININT)
    strcpy(tempString, "-Inf");
  else
    sprintf(tempString, "%d", *value);
  return tempString;
}

// Infinity has no encoding of its own, so the text "2147483647" stores the same value as "Inf".
// Text that does not start with a number stores 0 and still returns true, and "12px" stores 12.
bool MinMaxValue_OnGetDataFromString(com::Class*, MinMaxValue* value, const char* string) {
  if (!string) return false;
  if (!_stricmp(string, "Inf"))
    *value = MAXINT;
  else if (!_stricmp(string, "-Inf"))
    *value = MININT;
  else
    *value = static_cast<MinMaxValue>(strtol(string, nullptr, 0));
  return true;
}

}  // namespace ovrin::sys

using namespace ovrin::com;
using namespace ovrin::sys;

// A unit is a number with its base type's storage and text form. Its
// conversion property relates it to one other unit: the getter takes a value
// of this unit and returns it in the other, the setter goes back, both as
// double (double).
static void DeclareConvertedUnit(const char* name, const char* baseName, const char* target,
                                 double (*fromTarget)(double), double (*toTarget)(double),
                                 Module* module) {
  ClassRegistration unit = DeclareRecord<double>(unitClass, name, module, baseName);
  // The setter stands before the getter in a property row, so fromTarget comes first. Both have
  // the same type: swapped, they would still compile and turn the conversion round. The property
  // has no name and is known by its target type.
  AddProperties(unit.cls, {{nullptr, target, fromTarget, toTarget, nullptr}});
}

// Registers a unit before any other unit names it as base or target: Angle, Radians, Degrees, then
// the same for lengths.
static void RegisterUnits(Module* module) {
  ClassRegistration minMaxValue =
      DeclareRecord<int>(unitClass, "ovrin::sys::MinMaxValue", module, "int");
  minMaxValue.Override("OnGetString", MinMaxValue_OnGetString);
  minMaxValue.Override("OnGetDataFromString", MinMaxValue_OnGetDataFromString);

  DeclareRecord<double>(unitClass, "ovrin::sys::Angle", module, "double");
  DeclareConvertedUnit("ovrin::sys::Radians", "ovrin::sys::Angle", "ovrin::sys::Angle",
                       RadiansFromAngle, RadiansToAngle, module);
  // Degrees are stored as an Angle but convert to Radians, so the base and the target differ here.
  DeclareConvertedUnit("ovrin::sys::Degrees", "ovrin::sys::Angle", "ovrin::sys::Radians",
                       DegreesFromRadians, DegreesToRadians, module);

  DeclareRecord<double>(unitClass, "ovrin::sys::Distance", module, "double");
  DeclareConvertedUnit("ovrin::sys::Meters", "ovrin::sys::Distance", "ovrin::sys::Distance",
                       MetersFromDistance, MetersToDistance, module);
  DeclareConvertedUnit("ovrin::sys::Centimeters", "ovrin::sys::Distance", "ovrin::sys::Meters",
                       CentimetersFromMeters, CentimetersToMeters, module);
  DeclareConvertedUnit("ovrin::sys::Feet", "ovrin::sys::Distance", "ovrin::sys::Meters",
                       FeetFromMeters, FeetToMeters, module);
  DeclareConvertedUnit("ovrin::sys::NauticalMiles", "ovrin::sys::Distance", "ovrin::sys::Meters",
                       NauticalMilesFromMeters, NauticalMilesToMeters, module);
}

// The signatures are text that the compiler does not compare with the C++ methods; a changed
// parameter must be changed in both places.
static void RegisterBox(Module* module) {
  ClassRegistration box = DeclareRecord<Box>(structClass, "ovrin::sys::Box", module);
  box.Method("Clip", "void Clip(ovrin::sys::Box against)", MethodThunk<&Box::Clip>::Call);
  box.Method("ClipOffset", "void ClipOffset(ovrin::sys::Box against, int x, int y)",
             MethodThunk<&Box::ClipOffset>::Call);
  box.Method("IsPointInside", "bool IsPointInside(ovrin::sys::Point point)",
             MethodThunk<&Box::IsPointInside>::Call);
  box.Method("Overlap", "bool Overlap(ovrin::sys::Box box)", MethodThunk<&Box::Overlap>::Call);
  AddDataMembers(box.cls, {
      OVRIN_MEMBER(Box, left, "int"),
      OVRIN_MEMBER(Box, top, "int"),
      OVRIN_MEMBER(Box, right, "int"),
      OVRIN_MEMBER(Box, bottom, "int"),
  });
  // Computed from the sides rather than stored. Setting a width keeps left and moves right: width
  // 10 at left 5 puts right at 14.
  AddProperties(box.cls, {
      {"width", "int", MethodThunk<&Box::SetWidth>::Call, MethodThunk<&Box::GetWidth>::Call,
       nullptr},
      {"height", "int", MethodThunk<&Box::SetHeight>::Call, MethodThunk<&Box::GetHeight>::Call,
       nullptr},
  });
}

static void RegisterGeometry(Module* module) {
  ClassRegistration point = DeclareRecord<Point>(structClass, "ovrin::sys::Point", module);
  AddDataMembers(point.cls, {
      OVRIN_MEMBER(Point, x, "int"),
      OVRIN_MEMBER(Point, y, "int"),
  });
  // The members are MinMaxValue rather than int, which gives an unbounded size the text "Inf".
  ClassRegistration size = DeclareRecord<Size>(structClass, "ovrin::sys::Size", module);
  AddDataMembers(size.cls, {
      OVRIN_MEMBER(Size, w, "ovrin::sys::MinMaxValue"),
      OVRIN_MEMBER(Size, h, "ovrin::sys::MinMaxValue"),
  });
  RegisterBox(module);

  ClassRegistration world =
      DeclareRecord<WorldPoint>(structClass, "ovrin::sys::WorldPoint", module);
  AddDataMembers(world.cls, {
      OVRIN_MEMBER(WorldPoint, x, "ovrin::sys::NauticalMiles"),
      OVRIN_MEMBER(WorldPoint, y, "ovrin::sys::NauticalMiles"),
  });
  ClassRegistration polar =
      DeclareRecord<PolarPoint>(structClass, "ovrin::sys::PolarPoint", module);
  AddDataMembers(polar.cls, {
      OVRIN_MEMBER(PolarPoint, angle, "ovrin::sys::Degrees"),
      OVRIN_MEMBER(PolarPoint, distance, "ovrin::sys::NauticalMiles"),
  });
  // A nameless conversion property like those of the units, setter first. WorldPoint is registered
  // above, before this row names it.
  AddProperties(polar.cls, {
      {nullptr, "ovrin::sys::WorldPoint", MethodThunk<&PolarPoint::SetWorldPoint>::Call,
       MethodThunk<&PolarPoint::GetWorldPoint>::Call, nullptr},
  });
  ClassRegistration geo = DeclareRecord<GeoPoint>(structClass, "ovrin::sys::GeoPoint", module);
  AddDataMembers(geo.cls, {
      OVRIN_MEMBER(GeoPoint, lat, "ovrin::sys::Degrees"),
      OVRIN_MEMBER(GeoPoint, lon, "ovrin::sys::Degrees"),
  });
}

// Values are source text, not numbers. MININT, MAXINT and Pi repeat constants of units.h, so a
// change there has to be made here too.
const DefineDecl unitsDefines[] = {
    {"ovrin::sys::MAXBYTE", "0xff"},
    {"ovrin::sys::MAXWORD", "0xffff"},
    {"ovrin::sys::MININT", "((int)0x80000000)"},
    {"ovrin::sys::MAXINT", "((int)0x7fffffff)"},
    {"ovrin::sys::MININT64", "((long long)0x8000000000000000)"},
    {"ovrin::sys::MAXINT64", "((long long)0x7fffffffffffffff)"},
    {"ovrin::sys::MAXDWORD", "0xffffffff"},
    {"ovrin::sys::MAXQWORD", "0xffffffffffffffff"},
    {"ovrin::sys::MINFLOAT", "((float)1.17549435082228750e-38)"},
    {"ovrin::sys::MAXFLOAT", "((float)3.40282346638528860e+38)"},
    {"ovrin::sys::MINDOUBLE", "((double)2.2250738585072014e-308)"},
    {"ovrin::sys::MAXDOUBLE", "((double)1.7976931348623158e+308)"},
    {"ovrin::sys::Pi", "ovrin::sys::Radians { 3.1415926535897932384626433832795028841971 }"},
};

void RegisterModule_units(Module* module) {
  RegisterUnits(module);
  RegisterGeometry(module);
  RegisterDefines(module, unitsDefines);
}

void UnregisterModule_units(Module*) {}
