// A unit sphere built of triangle strips between latitude rings and a fan
// over each pole, all drawn straight from vertex ranges without indices.
#pragma once

#include "com/ovrin.h"
#include "gfx/forward.h"
#include "gfx3D/Object.h"
#include "gfx3D/forward.h"

namespace ovrin::gfx3D::meshes {

// An object that builds its own sphere mesh once, in Create; changing the
// counts afterwards does not rebuild it.
struct Sphere : Object {
  int numLat;
  int numLon;

  // False when the object gets no mesh or the mesh cannot be built; the
  // bounds are computed either way once there is a mesh.
  bool Create(gfx::DisplaySystem* displaySystem);
  void SetNumLat(int value);
  void SetNumLon(int value);

  static bool Construct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(Sphere, numLat) == sizeof(Object) &&
                        sizeof(Sphere) == sizeof(Object) + 8,
                    "Sphere's two counts follow Object's data");

extern com::Class* class_Sphere;

constexpr int sphereDefaultLat = 50;
constexpr int sphereDefaultLon = 50;

// (2·numLat − 4)·numLon + 4 vertices, or 0 when the counts make no sphere.
int SphereVertexCount(int numLat, int numLon);

// Fills an empty mesh with the sphere's vertices, normals and groups and hands
// every array to the driver. False, with nothing built, when fewer than three
// rings or two meridians are asked for or the vertices cannot be allocated
// or locked.
bool BuildSphere(Mesh* mesh, int numLat, int numLon, gfx::DisplaySystem* displaySystem);

}  // namespace ovrin::gfx3D::meshes
