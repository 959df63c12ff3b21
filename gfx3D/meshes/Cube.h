// A box of six textured quads, each face with a material of its own found by
// name on the display system, so that every cube on one system shares them.
#pragma once

#include "com/ovrin.h"
#include "gfx/forward.h"
#include "gfx3D/Vector3D.h"
#include "gfx3D/forward.h"

namespace ovrin::gfx3D::meshes {

// The class data that follows Object's.
struct Cube {
  Vector3Df size;
};

static_assert(sizeof(Cube) == 12, "Cube is one single-precision vector");

constexpr Vector3Df cubeDefaultSize = {1, 1, 1};
constexpr int cubeVertexCount = 24;
constexpr int cubeFaceCount = 6;

// Fills an empty mesh with the box centred on the origin, its texture
// coordinates, its six face groups and their normals, and hands every array
// to the driver. False when the vertices cannot be allocated; a face whose
// group cannot be made is left out, and one whose material cannot be made
// keeps a group without material.
bool BuildCube(Mesh* mesh, const Vector3Df& size, gfx::DisplaySystem* displaySystem);

}  // namespace ovrin::gfx3D::meshes
