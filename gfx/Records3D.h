// The records the 3D path shares with the drivers: lights, picking hits and
// the translucent triangles queued for back-to-front drawing. They are
// registered with the rest of the driver interface (gfx/Display.cpp).
#pragma once

#include <cstddef>

#include "com/ovrin.h"
#include "gfx/Color.h"
#include "gfx3D/Plane.h"
#include "gfx3D/Quaternion.h"
#include "gfx3D/Vector3D.h"
#include "gfx3D/forward.h"
#include "sys/units.h"

namespace ovrin::gfx {

struct LightFlags {
  uint off : 1;  // skipped when a scene's lights reach a display
  uint spot : 1;
  uint omni : 1;
  uint attenuation : 1;  // Kc, Kl and Kq apply only when set
};

static_assert(sizeof(LightFlags) == 4, "LightFlags is one 32-bit word of bits");

struct Light {
  LightFlags flags;
  ColorRGB ambient;
  ColorRGB diffuse;
  ColorRGB specular;
  // All zero means the direction is (0, 0, -1) turned by `orientation`.
  gfx3D::Vector3D direction;
  gfx3D::Quaternion orientation;
  gfx3D::Object* lightObject;  // carries and places the light, or null
  gfx3D::Object* target;       // what a spot light points at, or null
  sys::Degrees fallOff;        // full cone angle; drivers use half
  sys::Degrees hotSpot;        // full angle of the bright core; drivers use half
  float Kc;
  float Kl;
  float Kq;
  sys::Degrees start;  // the range is carried, never read by a driver
  sys::Degrees end;
  float multiplier;  // scales the three colours
};

static_assert(offsetof(Light, ambient) == 4 && offsetof(Light, specular) == 28 &&
                  offsetof(Light, direction) == 40 && offsetof(Light, orientation) == 64 &&
                  offsetof(Light, lightObject) == 96 && offsetof(Light, fallOff) == 104 &&
                  offsetof(Light, Kc) == 120 && offsetof(Light, start) == 136 &&
                  offsetof(Light, multiplier) == 152 && sizeof(Light) == 160,
              "Light fields in registered order, doubles 8-aligned");

// One picking hit, allocated with room for numTags tags.
struct HitRecord {
  HitRecord* prev;
  HitRecord* next;
  uint pos;  // order of recording
  uint numTags;
  gfx3D::Vector3D center;  // view space
  void* tags[1];

  // By ascending view-space depth, then by order of recording. The second
  // argument is List::Sort's and is not used.
  int Compare(const HitRecord* recordB, void* ignored) const;
};

static_assert(offsetof(HitRecord, pos) == 8 && offsetof(HitRecord, center) == 16 &&
                  offsetof(HitRecord, tags) == 40 && sizeof(HitRecord) == 48,
              "HitRecord fields in registered order");

// One translucent triangle queued for back-to-front drawing, in view space.
struct SortPrimitive {
  gfx3D::PrimitiveSingle* triangle;
  gfx3D::Object* object;  // for its transform and material
  gfx3D::Vector3Df middle;
  gfx3D::Vector3Df min;
  gfx3D::Vector3Df max;
  gfx3D::Plane plane;  // only d is compared
  bool32 marked;       // scratch flag of the sorting pass

  // qsort's order: 1 when this one sorts after primitive2.
  int Compare(const SortPrimitive* primitive2) const;
  // The two depth ranges overlap by more than the tolerance.
  bool ZOverlap(const SortPrimitive* poly2) const;
};

static_assert(offsetof(SortPrimitive, middle) == 8 && offsetof(SortPrimitive, min) == 20 &&
                  offsetof(SortPrimitive, max) == 32 && offsetof(SortPrimitive, plane) == 48 &&
                  offsetof(SortPrimitive, marked) == 80 && sizeof(SortPrimitive) == 88,
              "SortPrimitive fields in registered order, the plane 8-aligned");

}  // namespace ovrin::gfx
