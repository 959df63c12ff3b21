// The small value types every subsystem uses: integer points, sizes and
// inclusive boxes, and the angle and distance units.
//
// Unit values are plain numbers of their base type. Conversions between
// units are functions named after the two units; the runtime registers them
// as the units' conversion properties, so that a value read in one unit can be
// asked for in another (degrees as radians, feet as metres).
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"

namespace ovrin::sys {

constexpr int MININT = static_cast<int>(0x80000000);
constexpr int MAXINT = 0x7fffffff;

// A size of the layout code: MAXINT and MININT stand for the infinities.
using MinMaxValue = int;

struct Point {
  int x;
  int y;
};

struct Size {
  MinMaxValue w;
  MinMaxValue h;
};

// Covers the columns left to right and the rows top to bottom, both ends
// included, so its width is right - left + 1.
struct Box {
  int left;
  int top;
  int right;
  int bottom;

  // What clipping leaves of two boxes that do not meet.
  static constexpr Box Empty() { return {MAXINT, MAXINT, MININT, MININT}; }

  // Intersects the box with `against` in place; nothing when `against` is null.
  void Clip(const Box* against);
  // Clips the box as if moved by (x, y), keeping the result in unmoved coordinates.
  void ClipOffset(const Box* against, int x, int y);
  // Edges included.
  bool IsPointInside(const Point& point) const;
  // Boxes that share only an edge row or column do not overlap.
  bool Overlap(const Box& box) const;

  // Covers no pixel: a side past its opposite one.
  bool IsEmpty() const { return right < left || bottom < top; }
  // Every pixel of `inner` is one of this box's; an empty `inner` only when
  // its sides lie within this box's.
  bool Contains(const Box& inner) const;
  // Edges included. The wide coordinates let a point computed beyond the int
  // range be tested without narrowing it first.
  bool Contains(int64 x, int64 y) const;
  // The two share at least one pixel: unlike Overlap, a shared edge row or
  // column counts.
  bool Meets(const Box& box) const;

  int GetWidth() const { return right - left + 1; }
  void SetWidth(int width) { right = left + width - 1; }
  int GetHeight() const { return bottom - top + 1; }
  void SetHeight(int height) { bottom = top + height - 1; }
};

static_assert(sizeof(Point) == 8 && sizeof(Size) == 8, "Point and Size are two 32-bit fields");
static_assert(sizeof(Box) == 16 && offsetof(Box, top) == 4 && offsetof(Box, right) == 8 &&
                  offsetof(Box, bottom) == 12,
              "Box fields in registered order");

using Angle = double;
using Radians = Angle;
using Degrees = Angle;

using Distance = double;
using Meters = Distance;
using Centimeters = Distance;
using Feet = Distance;
using NauticalMiles = Distance;

constexpr double Pi = 3.141592653589793;

// Each pair converts to the target unit and back from it.
Angle RadiansToAngle(Radians value);
Radians RadiansFromAngle(Angle value);
Radians DegreesToRadians(Degrees value);
Degrees DegreesFromRadians(Radians value);
Distance MetersToDistance(Meters value);
Meters MetersFromDistance(Distance value);
Meters CentimetersToMeters(Centimeters value);
Centimeters CentimetersFromMeters(Meters value);
Meters FeetToMeters(Feet value);
Feet FeetFromMeters(Meters value);
Meters NauticalMilesToMeters(NauticalMiles value);
NauticalMiles NauticalMilesFromMeters(Meters value);

struct WorldPoint {
  NauticalMiles x;
  NauticalMiles y;
};

// Both directions of the conversion take the number held in `angle` as radians.
struct PolarPoint {
  Degrees angle;
  NauticalMiles distance;

  void GetWorldPoint(WorldPoint* point) const;
  void SetWorldPoint(const WorldPoint* point);
};

struct GeoPoint {
  Degrees lat;
  Degrees lon;
};

static_assert(sizeof(WorldPoint) == 16 && sizeof(PolarPoint) == 16 && sizeof(GeoPoint) == 16,
              "the world, polar and geographic points are two doubles");

// The text form of MinMaxValue: "Inf" and "-Inf" for the infinities, else "%d".
char* MinMaxValue_OnGetString(com::Class* cls, const MinMaxValue* value, char* tempString,
                              void* fieldData, bool* needClass);
// Reads "Inf" and "-Inf" in any letter case, else a number in base 0 (decimal,
// 0x hexadecimal, 0 octal). False only for a null text, which stores nothing.
bool MinMaxValue_OnGetDataFromString(com::Class* cls, MinMaxValue* value, const char* string);

}  // namespace ovrin::sys
