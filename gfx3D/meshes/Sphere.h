// A unit sphere built of triangle strips between latitude rings and a fan
// over each pole, all drawn straight from vertex ranges without indices.
#pragma once

#include "com/ovrin.h"
#include "gfx/forward.h"
#include "gfx3D/forward.h"

namespace ovrin::gfx3D::meshes {

// The class data that follows Object's.
struct Sphere {
  int numLat;
  int numLon;
};

static_assert(sizeof(Sphere) == 8, "Sphere is two 32-bit counts");

constexpr int sphereDefaultLat = 50;
constexpr int sphereDefaultLon = 50;

// (2·numLat − 4)·numLon + 4 vertices, or 0 when the counts make no sphere.
int SphereVertexCount(int numLat, int numLon);

// Fills an empty mesh with the sphere's vertices, normals and groups and hands
// every array to the driver. False, with nothing built, when fewer than three
// rings or two meridians are asked for or the vertices cannot be allocated.
bool BuildSphere(Mesh* mesh, int numLat, int numLon, gfx::DisplaySystem* displaySystem);

}  // namespace ovrin::gfx3D::meshes
