// Generated meshes built on a small driver that keeps real arrays and index
// buffers, so that the positions, normals, texture coordinates and groups
// a builder writes can be read back.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "com/instance.h"
#include "com/runtimeFiles.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx3D/Mesh.h"
#include "gfx3D/meshes/Cube.h"
#include "gfx3D/meshes/Sphere.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/storing_driver.h"

using namespace ovrin::com;
using namespace ovrin::gfx3D;
using namespace ovrin::gfx3D::meshes;
using ovrin::gfx::DisplaySystem;
using ovrin::test::store;
using ovrin::test::StoreDriver;
using ovrin::test::vertexBit;
using ovrin::test::normalBit;
using ovrin::test::texCoordBit;
using ovrin::test::StoreState;
using ovrin::test::TestDisplaySystem;

namespace {

// Walks the linked list from its head, so the position in the vector is the position in the mesh's
// own list. The pointers are borrowed: the groups still belong to the mesh and nothing here
// releases them.
std::vector<PrimitiveGroup*> GroupsOf(const Mesh& mesh) {
  std::vector<PrimitiveGroup*> groups;
  for (auto* group = static_cast<PrimitiveGroup*>(mesh.groups.first); group; group = group->next)
    groups.push_back(group);
  return groups;
}

// The mesh stores floats while the expected values are worked out in double, so values such as
// sin(π/49) can't match exactly. The 1e-5 margin covers that rounding at the small sizes used
// here.
void ExpectVector(const Vector3Df& actual, double x, double y, double z) {
  EXPECT_NEAR(actual.x, x, 1e-5);
  EXPECT_NEAR(actual.y, y, 1e-5);
  EXPECT_NEAR(actual.z, z, 1e-5);
}

double Length(const Vector3Df& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

double Dot(const Vector3Df& a, const Vector3Df& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Gives each test a display system on the storing driver and two empty meshes. TearDown releases
// only those two, so a test that builds into a local mesh has to release it itself.
class ShapesTest : public ovrin::test::RuntimeFixture {
 protected:
  TestDisplaySystem system;
  Mesh mesh{};
  Mesh other{};

  void SetUp() override {
    RuntimeFixture::SetUp();
    RegisterModule_Display(module);
    RegisterModule_Mesh(module);
    system.Serve(StoreDriver<0>::Register(module, "StoringDisplayDriver"));
    // The store is shared through the driver, not owned by the fixture. Without this reset a
    // failAllocateMesh set by one test, or the calls it recorded, would carry over into the next.
    store = StoreState{};
  }

  void TearDown() override {
    // Runs for both meshes even when a test built neither. The driver data is a separate C
    // allocation, released by hand after Free; for a mesh that never got any, free(nullptr) does
    // nothing.
    for (Mesh* built : {&mesh, &other}) {
      built->Free(MeshFeatures::FromBits(0));
      free(built->driverData);
    }
    // Cube groups point at materials listed in the display system, so the materials go only after
    // the meshes that refer to them. The modules are then unregistered in the reverse order of
    // SetUp.
    system.Get()->ClearMaterials();
    DestroyModuleInstances_Display();
    UnregisterModule_Mesh(module);
    UnregisterModule_Display(module);
    RuntimeFixture::TearDown();
  }
};

}  // namespace

// ---- Sphere ----

TEST_F(ShapesTest, SphereHasBandStripsThenTwoPoleFans) {
  // A sphere has numLat - 3 strips of 2·numLon vertices and two fans of numLon + 2. For 50x50 that
  // is 47·100 + 2·52 = 4804; for 3x4 no strip is left and the two fans of 6 make 12.
  const struct {
    int numLat, numLon, vertices, strips;
  } cases[] = {{50, 50, 4804, 47}, {25, 25, 1154, 22}, {3, 4, 12, 0}};
  for (const auto& sizes : cases) {
    SCOPED_TRACE(testing::Message() << sizes.numLat << "x" << sizes.numLon);
    Mesh built{};
    ASSERT_TRUE(BuildSphere(&built, sizes.numLat, sizes.numLon, system.Get()));
    EXPECT_EQ(built.nVertices, sizes.vertices);
    EXPECT_EQ(built.flags.Bits(), vertexBit | normalBit);
    std::vector<PrimitiveGroup*> groups = GroupsOf(built);
    ASSERT_EQ(groups.size(), static_cast<size_t>(sizes.strips + 2));
    int M = sizes.numLon;
    // The strips lie one after the other from vertex 0 without sharing any, so strip b starts at
    // 2·M·b. With M = 50, strip 3 covers vertices 300 to 399.
    for (int b = 0; b < sizes.strips; b++) {
      EXPECT_EQ(groups[b]->type.primitiveType, triStrip);
      EXPECT_TRUE(groups[b]->type.vertexRange);
      EXPECT_EQ(groups[b]->first, 2 * M * b);
      EXPECT_EQ(groups[b]->nVertices, 2 * M);
    }
    int bandVertices = 2 * M * sizes.strips;
    PrimitiveGroup* south = groups[sizes.strips];
    PrimitiveGroup* north = groups[sizes.strips + 1];
    for (PrimitiveGroup* fan : {south, north}) {
      EXPECT_EQ(fan->type.primitiveType, triFan);
      EXPECT_TRUE(fan->type.vertexRange);
      EXPECT_EQ(fan->nVertices, M + 2);
      EXPECT_EQ(fan->material, nullptr);
    }
    // The fans follow the last strip, south first, and the north fan must end exactly at
    // nVertices, which leaves no gap or unused tail. Each fan's first vertex is its pole.
    EXPECT_EQ(south->first, bandVertices);
    EXPECT_EQ(north->first, bandVertices + M + 2);
    EXPECT_EQ(north->first + north->nVertices, built.nVertices);
    ExpectVector(built.vertices[south->first], 0, -1, 0);
    ExpectVector(built.vertices[north->first], 0, 1, 0);
    built.Free(MeshFeatures::FromBits(0));
    free(built.driverData);
  }
}

TEST_F(ShapesTest, SphereVerticesAreOnTheUnitSphereWithOutwardNormals) {
  // The sphere is centred on the origin with radius 1, so a vertex and its outward normal are the
  // same vector. Two unit vectors have a dot product of 1 only when they point the same way; an
  // inward normal would give -1.
  for (int sizes : {50, 7}) {
    SCOPED_TRACE(sizes);
    Mesh built{};
    ASSERT_TRUE(BuildSphere(&built, sizes, sizes, system.Get()));
    for (int i = 0; i < built.nVertices; i++) {
      ASSERT_NEAR(Length(built.vertices[i]), 1, 1e-5) << i;
      ASSERT_NEAR(Length(built.normals[i]), 1, 1e-5) << i;
      ASSERT_NEAR(Dot(built.vertices[i], built.normals[i]), 1, 1e-5) << i;
    }
    built.Free(MeshFeatures::FromBits(0));
    free(built.driverData);
  }
}

TEST_F(ShapesTest, SphereRingsFollowLatitudeAndLongitude) {
  ASSERT_TRUE(BuildSphere(&mesh, 50, 50, system.Get()));
  const double pi = 3.141592653589793;
  // 50 latitudes leave 49 steps from pole to pole, so ring n lies at n·π/49 - π/2. The first strip
  // joins rings 1 and 2, and each of its pairs holds the upper ring's vertex before the lower
  // one's.
  double ring2 = 2 * pi / 49 - pi / 2, ring1 = pi / 49 - pi / 2;
  ExpectVector(mesh.vertices[0], 0, std::sin(ring2), std::cos(ring2));
  ExpectVector(mesh.vertices[1], 0, std::sin(ring1), std::cos(ring1));
  // A band's first and last pairs meet at θ = 0 and θ = 2π.
  ExpectVector(mesh.vertices[98], mesh.vertices[0].x, mesh.vertices[0].y, mesh.vertices[0].z);
  ExpectVector(mesh.vertices[99], mesh.vertices[1].x, mesh.vertices[1].y, mesh.vertices[1].z);
  // The 47 strips take 100 vertices each, so the south pole is vertex 4700 and its rim runs from
  // 4701 to 4751.
  int south = 2 * 50 * 47;
  double step = 2 * pi / 49;
  // The south rim runs backwards from θ = 2·50·π/49, the north rim forwards from 0.
  ExpectVector(mesh.vertices[south + 1], std::sin(50 * step) * std::cos(ring1), std::sin(ring1),
               std::cos(50 * step) * std::cos(ring1));
  // The 51st and last rim vertex is back at θ = 0. Because the south rim runs backwards and the
  // north one forwards, both fans can face outwards.
  ExpectVector(mesh.vertices[south + 51], 0, std::sin(ring1), std::cos(ring1));
  double ring48 = 48 * pi / 49 - pi / 2;
  // The south fan takes 52 vertices, so 4752 is the north pole and 4753 the first vertex of its
  // rim, on ring 48, the last one below the pole.
  ExpectVector(mesh.vertices[south + 52 + 1], 0, std::sin(ring48), std::cos(ring48));
  EXPECT_EQ(store.LastValueOf("UnlockMesh"), 0);
}

TEST_F(ShapesTest, SphereRefusesCountsThatMakeNoSphere) {
  const struct {
    // Fewer than 3 latitudes or 2 longitudes are refused. The last case is about overflow:
    // 50000x50000 would need 4,999,800,004 vertices, more than a 32-bit int can count.
    int numLat, numLon;
  } cases[] = {{2, 50}, {0, 50}, {-5, 50}, {50, 1}, {50, 0}, {50, -3}, {50000, 50000}};
  // One mesh serves all the cases, so every refusal has to leave it empty, with no vertex count or
  // group left behind.
  for (const auto& sizes : cases) {
    EXPECT_FALSE(BuildSphere(&mesh, sizes.numLat, sizes.numLon, system.Get()))
        << sizes.numLat << "x" << sizes.numLon;
    EXPECT_EQ(mesh.nVertices, 0);
    EXPECT_EQ(mesh.groups.first, nullptr);
  }
  EXPECT_FALSE(BuildSphere(nullptr, 50, 50, system.Get()));
  EXPECT_FALSE(BuildSphere(&mesh, 50, 50, nullptr));
}

TEST_F(ShapesTest, SphereFailsWhenTheDriverKeepsNoVertices) {
  // With no vertex arrays to write to, the builder has to give up before it adds any group, or the
  // mesh would describe vertices that don't exist.
  store.failAllocateMesh = true;
  EXPECT_FALSE(BuildSphere(&mesh, 25, 25, system.Get()));
  EXPECT_EQ(mesh.groups.first, nullptr);
}

// ---- Cube ----

TEST_F(ShapesTest, CubeCornersAreHalfTheSizeOnEachAxis) {
  const float textureU[24] = {0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 1,
                              0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0};
  const float textureV[24] = {0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1,
                              0, 0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0};
  const Vector3Df sizes[] = {{1, 1, 1}, {2, 4, 6}};
  for (const Vector3Df& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.x << "," << size.y << "," << size.z);
    Mesh built{};
    ASSERT_TRUE(BuildCube(&built, size, system.Get()));
    EXPECT_EQ(built.nVertices, 24);
    EXPECT_EQ(built.flags.Bits(), vertexBit | normalBit | texCoordBit);
    // The 24 vertices are the same 8 corners three times over, because each corner belongs to
    // three faces with different normals. Vertex 14 is corner 6, positive on all axes, so size {2,
    // 4, 6} puts it at (1, 2, 3); unequal sides expose swapped axes.
    for (int k = 0; k < 24; k++) {
      int corner = k % 8;
      double sx = (corner == 1 || corner == 2 || corner == 5 || corner == 6) ? 1 : -1;
      double sy = (corner == 2 || corner == 3 || corner == 6 || corner == 7) ? 1 : -1;
      double sz = corner >= 4 ? 1 : -1;
      ExpectVector(built.vertices[k], sx * size.x / 2, sy * size.y / 2, sz * size.z / 2);
      EXPECT_EQ(built.texCoords[k].x, textureU[k]) << k;
      EXPECT_EQ(built.texCoords[k].y, textureV[k]) << k;
    }
    built.Free(MeshFeatures::FromBits(0));
    free(built.driverData);
  }
}

TEST_F(ShapesTest, CubeFacesAreQuadsWithOutwardUnitNormals) {
  ASSERT_TRUE(BuildCube(&mesh, {2, 4, 6}, system.Get()));
  // Each pair of opposite faces draws on its own copy of the corners: 0 to 7 for z, 8 to 15 for x,
  // 16 to 23 for y. Vertices 1, 9 and 17 share one position but carry the normals -z, +x and -y.
  const struct {
    std::vector<int> indices;
    Vector3Df outward;
  } faces[] = {{{17, 21, 20, 16}, {0, -1, 0}}, {{0, 3, 2, 1}, {0, 0, -1}},
               {{22, 18, 19, 23}, {0, 1, 0}},  {{5, 6, 7, 4}, {0, 0, 1}},
               {{9, 10, 14, 13}, {1, 0, 0}},   {{12, 15, 11, 8}, {-1, 0, 0}}};
  std::vector<PrimitiveGroup*> groups = GroupsOf(mesh);
  ASSERT_EQ(groups.size(), 6u);
  for (int n = 0; n < 6; n++) {
    SCOPED_TRACE(n + 1);
    PrimitiveGroup* group = groups[n];
    EXPECT_EQ(group->type.primitiveType, quads);
    // The four corners of a face aren't consecutive, so the group lists indices instead of a range
    // of vertices.
    EXPECT_FALSE(group->type.vertexRange);
    ASSERT_EQ(group->nIndices, 4);
    EXPECT_EQ(std::vector<int>(group->indices, group->indices + 4), faces[n].indices);
    for (int index : faces[n].indices) {
      const Vector3Df& normal = mesh.normals[index];
      const Vector3Df& outward = faces[n].outward;
      ExpectVector(normal, outward.x, outward.y, outward.z);
      EXPECT_NEAR(Dot(mesh.vertices[index], outward), Dot(mesh.vertices[index], normal), 1e-5);
    }
    ASSERT_NE(group->material, nullptr);
    EXPECT_EQ(std::string(group->material->name), "Cube Face " + std::to_string(n + 1));
  }
  EXPECT_EQ(store.LastValueOf("UnlockMesh"), 0);
}

TEST_F(ShapesTest, CubeFaceMaterialsAreWhiteDoubleSidedAndSharedBetweenCubes) {
  ASSERT_TRUE(BuildCube(&mesh, {1, 1, 1}, system.Get()));
  Material* first = GroupsOf(mesh)[0]->material;
  ASSERT_NE(first, nullptr);
  // These changes mark the material. If the second cube made new materials or reset the existing
  // ones, the power of 7 would be lost.
  first->power = 7;
  first->flags.tile = 1;
  ASSERT_TRUE(BuildCube(&other, {3, 3, 3}, system.Get()));
  std::vector<PrimitiveGroup*> mine = GroupsOf(mesh), theirs = GroupsOf(other);
  ASSERT_EQ(theirs.size(), 6u);
  for (int n = 0; n < 6; n++) EXPECT_EQ(theirs[n]->material, mine[n]->material) << n;
  ovrin::uint flagBits;
  // The flags are a struct, so their bytes are copied into an integer to compare all of them at
  // once; an extra flag would fail too.
  memcpy(&flagBits, &first->flags, sizeof flagBits);
  EXPECT_EQ(flagBits, 11u);
  EXPECT_EQ(first->opacity, 1);
  EXPECT_EQ(first->diffuse.r, 1);
  EXPECT_EQ(first->diffuse.b, 1);
  EXPECT_EQ(first->ambient.g, 1);
  EXPECT_EQ(first->power, 7);
}

TEST_F(ShapesTest, CubeFailsWithoutVerticesOrDisplaySystem) {
  EXPECT_FALSE(BuildCube(&mesh, {1, 1, 1}, nullptr));
  EXPECT_FALSE(BuildCube(nullptr, {1, 1, 1}, system.Get()));
  // Set only after the null checks, which return before any vertices matter. The failed build must
  // also leave the display system without face materials, so they can't be created before the
  // vertices are known to exist.
  store.failAllocateMesh = true;
  EXPECT_FALSE(BuildCube(&mesh, {1, 1, 1}, system.Get()));
  EXPECT_EQ(mesh.groups.first, nullptr);
  EXPECT_EQ(system.Get()->materials.first, nullptr);
}
