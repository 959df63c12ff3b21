// A box of six textured quads, each face with a material of its own found by
// name on the display system, so that every cube on one system shares them.
#pragma once

#include "com/ovrin.h"
#include "gfx/forward.h"
#include "gfx3D/Object.h"
#include "gfx3D/Vector3D.h"
#include "gfx3D/forward.h"

namespace ovrin::gfx3D::meshes {

// An object that builds its own box mesh once, in Create.
struct Cube : Object {
  Vector3Df size;

  bool Create(gfx::DisplaySystem* displaySystem);
  void SetSize(const Vector3Df& value);

  static bool Construct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(Cube, size) == sizeof(Object) && sizeof(Cube) == sizeof(Object) + 16,
                    "Cube's size follows Object's data, the record 8-aligned");

extern com::Class* class_Cube;

constexpr Vector3Df cubeDefaultSize = {1, 1, 1};
constexpr int cubeVertexCount = 24;
constexpr int cubeFaceCount = 6;

// Vertex k of a box centred on the origin at corner k mod 8, (−, −, −),
// (+, −, −), (+, +, −), (−, +, −), then the same four at +z, with the
// given texture coordinate; the mesh's positions and texture coordinates
// must be locked. False, writing nothing, when the lock gave either array
// as null.
bool WriteBoxVertices(Mesh* mesh, const Vector3Df& size, const Pointf* texCoords);

// Fills an empty mesh with the box centred on the origin, its texture
// coordinates, its six face groups and their normals, and hands every array
// to the driver. False when the vertices cannot be allocated or locked; a face whose
// group cannot be made is left out, and one whose material cannot be made
// keeps a group without material.
bool BuildCube(Mesh* mesh, const Vector3Df& size, gfx::DisplaySystem* displaySystem);

}  // namespace ovrin::gfx3D::meshes
