/*
 * Builds a unit sphere from strips between rings of latitude and a fan at each pole, and registers
 * Sphere as a runtime class. SphereVertexCount checks the ring and step counts and fixes the array
 * size; WriteBands fills the front of the arrays and WriteCaps exactly the rest. The three have to
 * agree on the layout, so a change to one means changing the others.
 */
#include "gfx3D/meshes/Sphere.h"

#include <climits>
#include <cmath>

#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx3D/Mesh.h"

namespace ovrin::gfx3D::meshes {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double halfPi = 1.5707963267948966;

constexpr uint vertexAndNormalBits = 1u << 0 | 1u << 1;

// Ring 0 is the south pole and ring numLat − 1 the north pole; with numLat = 5 the rings lie at
// −90, −45, 0, 45 and 90 degrees. Step numLon − 1 completes the turn and falls on step 0 again,
// which closes the seam. Both divisors need the minimums that SphereVertexCount enforces.
struct SphereRings {
  int numLat;
  int numLon;

  double Latitude(int ring) const { return ring * pi / (numLat - 1) - halfPi; }
  double Longitude(int step) const { return 2 * step * pi / (numLon - 1); }

  // The poles lie on the y axis, and longitude 0 points along +z.
  static Vector3Df Point(double latitude, double longitude) {
    return {static_cast<float>(std::sin(longitude) * std::cos(latitude)),
            static_cast<float>(std::sin(latitude)),
            static_cast<float>(std::cos(longitude) * std::cos(latitude))};
  }
};

PrimitiveGroupType RangeOf(RenderPrimitiveType primitiveType) {
  PrimitiveGroupType type{};
  type.primitiveType = primitiveType;
  type.vertexRange = 1;
  return type;
}

// The group draws count consecutive vertices starting at first. It has no index array, hence the
// 0, and so nothing to unlock.
bool AddRange(Mesh* mesh, RenderPrimitiveType primitiveType, int first, int count) {
  PrimitiveGroup* group = mesh->AddPrimitiveGroup(RangeOf(primitiveType), 0);
  if (!group) return false;
  group->first = first;
  group->nVertices = count;
  return true;
}

// The sphere is a unit sphere, so each normal is its own position.
void Put(Mesh* mesh, int index, const Vector3Df& point) {
  mesh->vertices[index] = point;
  mesh->normals[index] = point;
}

// Covers rings 1 to numLat − 2, leaving the rest to the caps; with numLat = 3 there is no band at
// all. Each strip alternates between the upper and the lower ring, and neighbouring strips hold
// their own copies of the ring they share.
bool WriteBands(Mesh* mesh, const SphereRings& rings) {
  for (int i = 1; i < rings.numLat - 2; i++) {
    int first = 2 * rings.numLon * (i - 1);
    for (int j = 0; j < rings.numLon; j++) {
      double longitude = rings.Longitude(j);
      Put(mesh, first + 2 * j, SphereRings::Point(rings.Latitude(i + 1), longitude));
      Put(mesh, first + 2 * j + 1, SphereRings::Point(rings.Latitude(i), longitude));
    }
    if (!AddRange(mesh, triStrip, first, 2 * rings.numLon)) return false;
  }
  return true;
}

// Each rim holds numLon + 1 points one step apart, one step past a full turn.
bool WriteCaps(Mesh* mesh, const SphereRings& rings) {
  int M = rings.numLon;
  // The caps start right after the numLat − 3 bands. With numLat = 5 and numLon = 9, south is
  // 2·9·2 = 36 and north is 36 + 11 = 47; the north fan's 11 vertices end the array at 58.
  int south = 2 * M * (rings.numLat - 3);
  int north = south + M + 2;
  Put(mesh, south, {0, -1, 0});
  Put(mesh, north, {0, 1, 0});
  for (int t = 0; t <= M; t++) {
    // The south rim runs backwards and the north rim forwards, so that both fans wind the same way
    // seen from outside.
    Put(mesh, south + 1 + t, SphereRings::Point(rings.Latitude(1), rings.Longitude(M - t)));
    Put(mesh, north + 1 + t,
        SphereRings::Point(rings.Latitude(rings.numLat - 2), rings.Longitude(t)));
  }
  return AddRange(mesh, triFan, south, M + 2) && AddRange(mesh, triFan, north, M + 2);
}

}  // namespace

// Returns 0 for counts that cannot form a sphere or would make the arrays too large, which
// BuildSphere treats as failure. For 5 and 9 the result is (10 − 4)·9 + 4 = 58.
int SphereVertexCount(int numLat, int numLon) {
  if (numLat < 3 || numLon < 2) return 0;
  // The product is formed in 64 bits, where even two arguments of INT_MAX fit.
  long long count = (2LL * numLat - 4) * numLon + 4;
  // Both arrays must stay addressable on a 32-bit target.
  if (count > INT_MAX / static_cast<long long>(sizeof(Vector3Df))) return 0;
  return static_cast<int>(count);
}

bool BuildSphere(Mesh* mesh, int numLat, int numLon, gfx::DisplaySystem* displaySystem) {
  int count = SphereVertexCount(numLat, numLon);
  if (!mesh || !displaySystem || !count) return false;
  if (!mesh->Allocate(MeshFeatures::FromBits(vertexAndNormalBits), count, displaySystem))
    return false;
  // A driver may take the lock and still hand out no array to write into.
  if (!mesh->vertices || !mesh->normals) {
    mesh->Unlock(MeshFeatures::FromBits(0));
    return false;
  }
  SphereRings rings{numLat, numLon};
  // A group that cannot be made stops the build, but the arrays are still unlocked before false is
  // returned.
  bool built = WriteBands(mesh, rings) && WriteCaps(mesh, rings);
  mesh->Unlock(MeshFeatures::FromBits(0));
  return built;
}

com::Class* class_Sphere;

namespace {

com::PropertyGlobals property_Sphere_numLat;
com::PropertyGlobals property_Sphere_numLon;

}  // namespace

bool Sphere::Construct(void* instance) {
  auto* sphere = static_cast<Sphere*>(instance);
  sphere->numLat = sphereDefaultLat;
  sphere->numLon = sphereDefaultLon;
  return true;
}

bool Sphere::Create(gfx::DisplaySystem* displaySystem) {
  Mesh* built = InitializeMesh(displaySystem);
  if (!built) return false;
  bool result = BuildSphere(built, numLat, numLon, displaySystem);
  // Runs whether or not the build succeeded.
  SetMinMaxRadius(true);
  return result;
}

// Any value is accepted here; it is checked and takes effect at the next Create.
void Sphere::SetNumLat(int value) {
  numLat = value;
  com::FirePropertyWatchers(this, property_Sphere_numLat);
}

void Sphere::SetNumLon(int value) {
  numLon = value;
  com::FirePropertyWatchers(this, property_Sphere_numLon);
}

}  // namespace ovrin::gfx3D::meshes

using namespace ovrin::com;
using ovrin::gfx3D::meshes::Sphere;

namespace {

bool Create(Sphere* sphere, ovrin::gfx::DisplaySystem* displaySystem) {
  return sphere && sphere->Create(displaySystem);
}

}  // namespace

void RegisterModule_Sphere(Module* module) {
  ClassRegistration sphere = DeclareClass<Sphere, ovrin::gfx3D::Object>(
      &ovrin::gfx3D::meshes::class_Sphere, "ovrin::gfx3D::meshes::Sphere", "ovrin::gfx3D::Object",
      module);
  if (!sphere.cls) return;
  sphere.Method("Create", "bool Create(ovrin::gfx::DisplaySystem displaySystem)", Create);
  // Both properties have a setter and no getter.
  AddProperties(sphere.cls,
                {{"numLat", "int", MethodThunk<&Sphere::SetNumLat>::Call, nullptr,
                  &ovrin::gfx3D::meshes::property_Sphere_numLat},
                 {"numLon", "int", MethodThunk<&Sphere::SetNumLon>::Call, nullptr,
                  &ovrin::gfx3D::meshes::property_Sphere_numLon}});
}

void UnregisterModule_Sphere(Module* module) {
  ForgetProperties(module, {&ovrin::gfx3D::meshes::property_Sphere_numLat,
                            &ovrin::gfx3D::meshes::property_Sphere_numLon});
  // Cleared only for a module that belongs to the program, after the properties have been
  // forgotten.
  if (BelongsToProgram(module)) ovrin::gfx3D::meshes::class_Sphere = nullptr;
}
