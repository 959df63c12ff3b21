// The sphere, cube and sky-box objects: what Create builds on a display
// system that keeps real arrays, and how a sky box is drawn around the eye.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "com/runtimeFiles.h"
#include "gfx/Bitmap.h"
#include "gfx/DisplaySystem.h"
#include "gfx3D/Display3D.h"
#include "gfx3D/meshes/Cube.h"
#include "gfx3D/meshes/SkyBox.h"
#include "gfx3D/meshes/Sphere.h"
#include "tests/support/scene_display_fixture.h"
#include "tests/support/storing_driver.h"

using namespace ovrin::com;
using namespace ovrin::gfx;
using namespace ovrin::gfx3D;
using namespace ovrin::gfx3D::meshes;
using ovrin::test::ExpectNear;
using ovrin::test::recording;
using ovrin::test::store;
using ovrin::test::StoreDriver;
using ovrin::test::TestDisplaySystem;

namespace {

// The parts of a primitive group that the sphere test compares. The count is the group's number of
// vertices and not of triangles: a strip of 50 draws 48 triangles, a fan of 27 draws 25.
struct GroupShape {
  int type;
  int count;
};

std::vector<GroupShape> ShapesOf(const Mesh* mesh) {
  std::vector<GroupShape> shapes;
  for (auto* g = static_cast<PrimitiveGroup*>(mesh->groups.first); g; g = g->next)
    shapes.push_back({static_cast<int>(g->type.primitiveType), g->nVertices});
  return shapes;
}

// Two display systems are at hand: storing keeps real arrays, so shapes can be built on it, while
// the inherited system records calls and gives no arrays. Each test picks the one that suits what
// it checks.
class ObjectMeshesTest : public ovrin::test::SceneDisplayFixture {
 protected:
  TestDisplaySystem storing;

  void SetUp() override {
    SceneDisplayFixture::SetUp();
    RegisterModule_Sphere(module);
    RegisterModule_Cube(module);
    RegisterModule_SkyBox(module);
    storing.Serve(StoreDriver<ovrin::test::deviceDriver>::Register(module, "StoringDisplayDriver"));
    store = ovrin::test::StoreState{};
  }

  void TearDown() override {
    // The shapes register their materials with the storing display system, so its list is emptied
    // here, before the base fixture is taken down.
    storing.Get()->ClearMaterials();
    SceneDisplayFixture::TearDown();
  }

  // The cast is unchecked, so the class passed must be that of T. The reference taken by Hold
  // keeps the object alive while the test uses it.
  template <typename T>
  T* Make(Class* cls) {
    auto* object = static_cast<T*>(oInstance_New(cls));
    Hold(object);
    return object;
  }
};

TEST_F(ObjectMeshesTest, SphereOfTheDemonstrationsCounts) {
  auto* sphere = Make<Sphere>(class_Sphere);
  EXPECT_EQ(sphere->numLat, 50);
  sphere->SetNumLat(25);
  sphere->SetNumLon(25);
  ASSERT_TRUE(sphere->Create(storing.Get()));
  // With both counts at n the total is 2 * (n - 1) * (n - 1) + 2. For 25 that is 2 * 576 + 2 =
  // 1154, and for the default of 50 it is 4804.
  EXPECT_EQ(sphere->mesh->nVertices, 1154);
  const std::vector<GroupShape> shapes = ShapesOf(sphere->mesh);
  // There are n - 1 groups: here 22 strips, followed by the two fans. The default sphere has 49 by
  // the same rule.
  ASSERT_EQ(shapes.size(), 24u);
  for (int k = 0; k < 22; k++) {
    EXPECT_EQ(shapes[k].type, triStrip);
    EXPECT_EQ(shapes[k].count, 50);
  }
  for (int k = 22; k < 24; k++) {
    EXPECT_EQ(shapes[k].type, triFan);
    EXPECT_EQ(shapes[k].count, 27);
  }
  EXPECT_TRUE(sphere->flags.mesh && sphere->flags.ownMesh);
  EXPECT_TRUE(sphere->hasBounds);
  ExpectNear(sphere->max, 1, 1, 1, 1e-3);
  // The radius reaches the corner of the bounding box at (1, 1, 1), which is why it is the square
  // root of 3 and not the sphere's own radius of 1.
  EXPECT_NEAR(sphere->radius, std::sqrt(3.0), 1e-3);
}

TEST_F(ObjectMeshesTest, SphereWithTheDefaultsAndOneThatCannotBeBuilt) {
  auto* sphere = Make<Sphere>(class_Sphere);
  ASSERT_TRUE(sphere->Create(storing.Get()));
  EXPECT_EQ(sphere->mesh->nVertices, 4804);
  EXPECT_EQ(ShapesOf(sphere->mesh).size(), 49u);

  auto* flat = Make<Sphere>(class_Sphere);
  // Two is too few for a sphere. Create reports this by returning false, and the value is written
  // to the field directly, without going through SetNumLat.
  flat->numLat = 2;
  EXPECT_FALSE(flat->Create(storing.Get()));
}

TEST_F(ObjectMeshesTest, CubeOfAGivenSize) {
  auto* cube = Make<Cube>(class_Cube);
  cube->SetSize({2, 4, 6});
  ASSERT_TRUE(cube->Create(storing.Get()));
  // The cube is centred on the origin, so each side reaches half its size both ways.
  ExpectNear(cube->min, -1, -2, -3);
  ExpectNear(cube->max, 1, 2, 3);
  // The counter numbers the faces from 1 in group order and steps once more after the last, so 7
  // at the end means six groups.
  int n = 1;
  for (auto* g = static_cast<PrimitiveGroup*>(cube->mesh->groups.first); g; g = g->next, n++)
    EXPECT_EQ(std::string(g->material->name), "Cube Face " + std::to_string(n));
  EXPECT_EQ(n, 7);
}

TEST_F(ObjectMeshesTest, SkyBoxLoadsItsFacesFromTheDefaultFolder) {
  auto* box = Make<SkyBox>(class_SkyBox);
  // Null for folder and extension selects the defaults, which show up below in the paths as
  // ":skycube/" and ".pcx".
  box->SetFolder(nullptr);
  box->SetExtension(nullptr);
  ASSERT_TRUE(box->Create(storing.Get()));
  // The order matters: the loop compares each name with the next group in the mesh's list.
  const char* faces[] = {"up", "fr", "dn", "bk", "rt", "lf"};
  auto* group = static_cast<PrimitiveGroup*>(box->mesh->groups.first);
  for (const char* face : faces) {
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->type.primitiveType, static_cast<ovrin::uint>(triFan));
    EXPECT_EQ(std::string(group->material->name), std::string("SKYBOX ") + face);
    EXPECT_TRUE(group->material->flags.noFog);
    // The file is missing: an empty bitmap stands in, registered by its path.
    const std::string path = std::string(":skycube/") + face + ".pcx";
    // The texture is looked up by path in the display system and must be the very bitmap the
    // material points to. The next check rules out that both are merely null.
    EXPECT_EQ(storing.Get()->GetTexture(path.c_str()), group->material->baseMap);
    EXPECT_NE(group->material->baseMap, nullptr);
    group = group->next;
  }
  EXPECT_EQ(box->mesh->normals, nullptr);
  ExpectNear(box->max, 5000, 5000, 5000);
  // TearDown clears materials but not textures, so the six bitmaps have to be let go here.
  storing.Get()->ClearTextures();
}

// The recording driver takes every lock and hands out no arrays: a shape
// with nothing to write into refuses to build, leaves no groups and gives
// its lock back.
TEST_F(ObjectMeshesTest, ShapesRefuseALockThatGivesNoArrays) {
  auto* sphere = Make<Sphere>(class_Sphere);
  auto* cube = Make<Cube>(class_Cube);
  auto* box = Make<SkyBox>(class_SkyBox);
  // Each Create is called on the concrete type through a lambda, which lets one loop check three
  // unrelated shapes.
  const struct {
    const char* name;
    Object* shape;
    std::function<bool()> create;
  } shapes[] = {{"sphere", sphere, [&] { return sphere->Create(system); }},
                {"cube", cube, [&] { return cube->Create(system); }},
                {"sky box", box, [&] { return box->Create(system); }}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(shape.name);
    // The recording is shared, so it is cleared for each shape to keep the calls of the one before
    // out of the comparison.
    recording.Clear();
    EXPECT_FALSE(shape.create());
    // The mesh object itself remains after the refusal, and a caller must look at Create's result
    // and not at the pointer to know whether the shape was built.
    ASSERT_NE(shape.shape->mesh, nullptr);
    EXPECT_EQ(shape.shape->mesh->groups.first, nullptr);
    std::vector<std::string> meshCalls;
    for (const auto& call : recording.calls)
      if (call.operation.find("Mesh") != std::string::npos) meshCalls.push_back(call.operation);
    // The exact list also proves that the lock is returned once and that no further mesh call
    // follows the refusal.
    EXPECT_EQ(meshCalls,
              (std::vector<std::string>{"AllocateMesh", "LockMesh", "UnlockMesh"}));
  }
  // The refusal comes before materials are registered, so a failed cube or sky box leaves none
  // behind in the display system.
  EXPECT_EQ(system->materials.first, nullptr);
}

// The face bitmaps are made for the display system's texture list alone, so
// clearing the list is what lets go of them.
TEST_F(ObjectMeshesTest, ClearingTheTexturesReleasesTheSkyBoxFaces) {
  // The instance count is compared with its value on entry, since other bitmaps may already exist.
  const int bitmapsBefore = class_Bitmap->count;
  auto* box = Make<SkyBox>(class_SkyBox);
  ASSERT_TRUE(box->Create(storing.Get()));
  EXPECT_EQ(class_Bitmap->count, bitmapsBefore + 6);
  // Measured after Create, so the difference below covers what ClearTextures alone gives back:
  // three blocks for each of six faces, 18 in all.
  const ovrin::uint blocksWithFaces = ovrin::test::BlocksInUse();
  storing.Get()->ClearTextures();
  EXPECT_EQ(class_Bitmap->count, bitmapsBefore);
  // Per face: the link, its name and the bitmap itself.
  EXPECT_EQ(blocksWithFaces - ovrin::test::BlocksInUse(), 6u * 3u);
}

TEST_F(ObjectMeshesTest, SkyBoxRendersAroundTheEyeAndTurnsDepthBackOn) {
  auto* box = Make<SkyBox>(class_SkyBox);
  box->size = {10, 10, 10};
  ASSERT_TRUE(box->Create(storing.Get()));
  storing.Get()->ClearTextures();
  // A turned and displaced camera makes the check mean something: with no rotation the inverse
  // would equal the orientation itself.
  camera->orientation.Yaw(0.5);
  camera->position = {100, 200, 300};
  // The camera has to be set before the box is rendered, because the cOrientation read below
  // belongs to the camera in use. Clearing the recording afterwards makes entry 0 the first call
  // of Render.
  SetCamera(display, nullptr, camera);
  recording.Clear();
  box->Render(camera, display);
  EXPECT_TRUE(box->flags.viewSpace && box->flags.root);
  Quaternion expected;
  expected.Inverse(camera->cOrientation);
  // The box takes the inverse of the camera's orientation while it is drawn in view space, so it
  // stays fixed in the world as the eye turns. For a pure yaw the y part carries the rotation.
  EXPECT_DOUBLE_EQ(box->transform.orientation.y, expected.y);
  const std::vector<std::string> trace = Trace();
  // Six entries are the least for which the four indexed from the front and the two from the end
  // are different calls.
  ASSERT_GE(trace.size(), 6u);
  EXPECT_EQ(recording.calls[0].values, (std::vector<long long>{depthTest, 0}));
  EXPECT_EQ(recording.calls[1].values, (std::vector<long long>{depthWrite, 0}));
  EXPECT_EQ(trace[3], "SetTransform");
  EXPECT_EQ(recording.calls[3].values, (std::vector<long long>{1, 0}));  // view space
  // Depth writing and testing are switched back on in the reverse of the order they were switched
  // off. Objects drawn later would otherwise ignore depth.
  EXPECT_EQ(recording.calls[trace.size() - 2].values, (std::vector<long long>{depthWrite, 1}));
  EXPECT_EQ(recording.calls[trace.size() - 1].values, (std::vector<long long>{depthTest, 1}));
}

}  // namespace
