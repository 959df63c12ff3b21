// The geometry of one 3D object and how its faces look.
//
// A mesh never owns device memory: its vertex arrays and every index buffer
// live with a display driver and are reached only while locked, through the
// mesh operations of that driver's table. A mesh is bound to one display
// system from its first Allocate until Free(0). Translucent faces are split
// out of their groups into single primitives, so that the drawing path can
// sort them back to front one by one.
#pragma once

#include <cstddef>

#include "com/forward.h"
#include "com/ovrin.h"
#include "gfx/Color.h"
#include "gfx/forward.h"
#include "gfx3D/Plane.h"
#include "gfx3D/Vector3D.h"
#include "gfx3D/forward.h"
#include "sys/List.h"

namespace ovrin::gfx3D {

// Which arrays a mesh holds, or which arrays an operation concerns. The mesh
// code itself reads and writes single-precision positions and normals; the
// texCoords2 and double bits are carried for the drivers.
struct MeshFeatures {
  uint vertices : 1;
  uint normals : 1;
  uint texCoords1 : 1;
  uint texCoords2 : 1;
  uint doubleNormals : 1;
  uint doubleVertices : 1;

  uint Bits() const;
  static MeshFeatures FromBits(uint bits);
};

enum RenderPrimitiveType : int32_t {
  dot = 0,
  lines = 1,
  triangles = 2,
  triStrip = 3,
  triFan = 4,
  quads = 5,
  quadStrip = 6,
  lineStrip = 7
};

// 0x103 is a vertex-range triangle strip, 2 an indexed triangle list.
struct PrimitiveGroupType {
  uint primitiveType : 8;  // a RenderPrimitiveType
  uint vertexRange : 1;    // consecutive vertices first .. first + nVertices - 1
  uint indices32bit : 1;
};

struct Pointf {
  float x;
  float y;
};

struct MaterialFlags {
  uint doubleSided : 1;
  uint translucent : 1;
  uint tile : 1;
  uint noFog : 1;
  uint singleSideLight : 1;
};

static_assert(sizeof(MeshFeatures) == 4 && sizeof(PrimitiveGroupType) == 4 &&
                  sizeof(MaterialFlags) == 4,
              "the bit classes are one 32-bit word each");
static_assert(sizeof(Pointf) == 8, "Pointf is two floats");

// Owned by the display system's material list; meshes only point at it.
struct Material {
  Material* prev;
  Material* next;
  char* name;
  float opacity;
  gfx::ColorRGB diffuse;
  gfx::ColorRGB ambient;
  gfx::ColorRGB specular;
  gfx::ColorRGB emissive;
  float power;
  gfx::Bitmap* baseMap;
  gfx::Bitmap* bumpMap;
  gfx::Bitmap* envMap;
  MaterialFlags flags;

  void Free();
};

static_assert(offsetof(Material, opacity) == 12 && offsetof(Material, diffuse) == 16 &&
                  offsetof(Material, emissive) == 52 && offsetof(Material, power) == 64 &&
                  offsetof(Material, baseMap) == 68 && offsetof(Material, flags) == 80 &&
                  sizeof(Material) == 84,
              "Material fields in registered order");

// From `type` on, a group is laid out like the head of a PrimitiveSingle: the
// drawing path hands a group to the driver as a pointer to its `type`.
struct PrimitiveGroup {
  PrimitiveGroup* prev;
  PrimitiveGroup* next;
  PrimitiveGroupType type;
  union {
    uint16* indices;
    int first;
  };
  union {
    int nIndices;
    int nVertices;
  };
  Material* material;
  void* data;  // the driver's handle of the index storage
};

struct PrimitiveSingle {
  PrimitiveGroupType type;
  union {
    uint16* indices;
    int first;
  };
  union {
    int nIndices;
    int nVertices;
  };
  Material* material;
  void* data;
  Vector3Df middle;
  Plane plane;
};

static_assert(offsetof(PrimitiveGroup, type) == 8 && offsetof(PrimitiveGroup, indices) == 12 &&
                  offsetof(PrimitiveGroup, nIndices) == 16 &&
                  offsetof(PrimitiveGroup, material) == 20 && offsetof(PrimitiveGroup, data) == 24 &&
                  sizeof(PrimitiveGroup) == 28,
              "PrimitiveGroup fields in registered order");
static_assert(offsetof(PrimitiveSingle, indices) == offsetof(PrimitiveGroup, indices) - 8 &&
                  offsetof(PrimitiveSingle, data) == offsetof(PrimitiveGroup, data) - 8 &&
                  offsetof(PrimitiveSingle, middle) == 20 && offsetof(PrimitiveSingle, plane) == 32 &&
                  sizeof(PrimitiveSingle) == 64,
              "a group from its type on reads as a PrimitiveSingle; the plane is 8-aligned");

struct Mesh {
  MeshFeatures flags;
  int nVertices;
  Vector3Df* vertices;  // valid while locked
  Vector3Df* normals;
  Pointf* texCoords;
  sys::List groups;  // of PrimitiveGroup, linked at offset 0
  int nPrimitives;
  PrimitiveSingle* primitives;
  Vector3Df min;
  Vector3Df max;
  float radius;
  gfx::DisplaySystem* displaySystem;
  com::Class* driver;
  void* driverData;

  PrimitiveGroup* AddPrimitiveGroup(PrimitiveGroupType flags, int nIndices);
  bool Allocate(MeshFeatures what, int nVertices, gfx::DisplaySystem* displaySystem);
  bool AllocatePrimitive(PrimitiveSingle* primitive, PrimitiveGroupType flags, int nIndices);
  void ApplyMaterial(Material* material);
  bool ApplyTranslucency(Object* object);
  void ComputeNormals();
  void Free(MeshFeatures what);
  void FreePrimitive(PrimitiveSingle* primitive);
  void FreePrimitiveGroup(PrimitiveGroup* group);
  bool Lock(MeshFeatures flags);
  bool LockPrimitive(PrimitiveSingle* primitive);
  bool LockPrimitiveGroup(PrimitiveGroup* group);
  void Unlock(MeshFeatures flags);
  void UnlockPrimitive(PrimitiveSingle* primitive);
  void UnlockPrimitiveGroup(PrimitiveGroup* group);

  void ComputeBounds();
  void SetDoubleSided(bool value);
};

static_assert(offsetof(Mesh, groups) == 20 && offsetof(Mesh, nPrimitives) == 40 &&
                  offsetof(Mesh, min) == 48 && offsetof(Mesh, max) == 60 &&
                  offsetof(Mesh, radius) == 72 && offsetof(Mesh, displaySystem) == 76 &&
                  offsetof(Mesh, driverData) == 84 && sizeof(Mesh) == 88,
              "Mesh fields in registered order");

}  // namespace ovrin::gfx3D
