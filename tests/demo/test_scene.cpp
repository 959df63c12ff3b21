// The demonstration's scene built on a software display system: the grid,
// its colours, a second load of the graphics, the spin and the pointer light.
#include "demo/Scene.h"

#include <gtest/gtest.h>

#include <cmath>

#include "com/instance.h"
#include "gfx/DisplaySystem.h"
#include "gfx3D/Camera.h"
#include "gfx3D/Mesh.h"
#include "gfx3D/meshes/Sphere.h"

using namespace ovrin;
using namespace ovrin::com;
using gfx3D::Object;

namespace {

// Registered once for the whole program: gtest calls SetUp before the first test and TearDown
// after the last, so the tests can create instances of the runtime's and the demonstration's
// classes without loading anything themselves.
class Runtime : public ::testing::Environment {
 public:
  void SetUp() override {
    // The application comes first because both calls after it take it as an argument.
    app = __ovrin_COM_Initialize(true, 0, nullptr);
    oModule_LoadStatic(app, "ovrin", privateAccess, LoadModule_ovrin, UnloadModule_ovrin);
    demo::RegisterLumidots(app);
  }
  void TearDown() override { oInstance_DecRef(app); }

 private:
  Application* app = nullptr;
};

// Initialising this namespace-scope pointer registers the environment before RUN_ALL_TESTS runs.
// gtest takes ownership of the object and deletes it, so nothing here may do so.
const auto* const runtime = ::testing::AddGlobalTestEnvironment(new Runtime);

// Returns the system with one reference taken, which the caller must give back with
// oInstance_DecRef. EXPECT_TRUE is used because the ASSERT macros can't return from a function
// with a result.
gfx::DisplaySystem* SoftwareSystem() {
  auto* system = static_cast<gfx::DisplaySystem*>(oInstance_New(gfx::class_DisplaySystem));
  oInstance_IncRef(system);
  EXPECT_TRUE(system->Create("LFB", nullptr, false));
  return system;
}

// As with SoftwareSystem, the caller owns one reference. The scene is still without its grid until
// LoadScene is called on it.
demo::Lumidots* NewScene() {
  auto* scene = static_cast<demo::Lumidots*>(oInstance_New(demo::class_Lumidots));
  oInstance_IncRef(scene);
  return scene;
}

int CountChildren(const Object* object) {
  int count = 0;
  for (Object* child = object->FirstChild(); child; child = child->next) count++;
  return count;
}

int CountMaterials(const gfx::DisplaySystem* system) {
  int count = 0;
  for (auto* m = static_cast<gfx3D::Material*>(system->materials.first); m; m = m->next) count++;
  return count;
}

const Object* SphereAt(const Object* scene, double x, double y, double z) {
  for (Object* child = scene->FirstChild(); child; child = child->next) {
    const gfx3D::Vector3D& at = child->transform.position;
    if (at.x == x && at.y == y && at.z == z) return child;
  }
  return nullptr;
}

TEST(Scene, TheGridHas125SpheresSharingOneMeshColouredByPlace) {
  gfx::DisplaySystem* system = SoftwareSystem();
  demo::Lumidots* scene = NewScene();
  EXPECT_EQ(scene->sphere->numLat, 25);
  EXPECT_EQ(scene->sphere->numLon, 25);
  demo::LoadScene(scene, system);
  ASSERT_EQ(CountChildren(scene), demo::sphereCount);
  EXPECT_EQ(CountMaterials(system), demo::sphereCount);
  EXPECT_FLOAT_EQ(scene->transform.scaling.x, 100);
  struct Case {
    double x, y, z;
    float r, g, b;
  };
  // Each colour channel is (coordinate + 1) / 2: 0 gives 0.5, 0.5 gives 0.75 and -0.5 gives 0.25,
  // so opposite corners are black and white.
  const Case corners[] = {{-1, -1, -1, 0, 0, 0},   {1, 1, 1, 1, 1, 1},       {1, -1, -1, 1, 0, 0},
                          {-1, 1, -1, 0, 1, 0},    {-1, -1, 1, 0, 0, 1},     {0, 0.5, -0.5, 0.5f, 0.75f, 0.25f},
                          {1, 1, -1, 1, 1, 0}};
  for (const Case& c : corners) {
    const Object* sphere = SphereAt(scene, c.x, c.y, c.z);
    // An ASSERT, since the lines below dereference the sphere.
    ASSERT_NE(sphere, nullptr) << c.x << " " << c.y << " " << c.z;
    EXPECT_EQ(sphere->mesh, scene->sphere->mesh);
    EXPECT_FALSE(sphere->flags.ownMesh);
    // One seventh, as a float.
    EXPECT_FLOAT_EQ(sphere->transform.scaling.x, 0.14285715f);
    EXPECT_EQ(sphere->material->diffuse.r, c.r);
    EXPECT_EQ(sphere->material->diffuse.g, c.g);
    EXPECT_EQ(sphere->material->diffuse.b, c.b);
    EXPECT_EQ(sphere->material->ambient.g, c.g);
    EXPECT_EQ(sphere->material->power, 32);
  }
  // The scene goes first, while the display system that lists its materials still exists.
  oInstance_DecRef(scene);
  oInstance_DecRef(system);
}

TEST(Scene, LoadingTheGraphicsAgainNeverDoublesTheGrid) {
  gfx::DisplaySystem* first = SoftwareSystem();
  demo::Lumidots* scene = NewScene();
  demo::LoadScene(scene, first);
  // The second load on the same system must leave both counts at 125, not 250.
  demo::LoadScene(scene, first);
  EXPECT_EQ(CountChildren(scene), demo::sphereCount);
  EXPECT_EQ(CountMaterials(first), demo::sphereCount);
  // The graphics unloaded, the display system gone, and loaded on another.
  scene->ReleaseMaterials(first);
  // No material may remain listed on the first system before it is released. The spheres
  // themselves stay with the scene, and the load on the second system must give them new
  // materials.
  EXPECT_EQ(CountMaterials(first), 0);
  oInstance_DecRef(first);
  gfx::DisplaySystem* second = SoftwareSystem();
  demo::LoadScene(scene, second);
  EXPECT_EQ(CountChildren(scene), demo::sphereCount);
  EXPECT_EQ(CountMaterials(second), demo::sphereCount);
  const Object* white = SphereAt(scene, 1, 1, 1);
  ASSERT_NE(white, nullptr);
  EXPECT_EQ(white->material->diffuse.b, 1);
  EXPECT_EQ(scene->sphere->mesh->nVertices, 1154);
  oInstance_DecRef(scene);
  oInstance_DecRef(second);
}

TEST(Scene, ASpinStepTurnsByRateTimesInterval) {
  Object* object = gfx3D::NewObject();
  oInstance_IncRef(object);
  object->transform.orientation = {1, 0, 0, 0};
  demo::Turn(object, 2.0, -1.0, 0);  // the first step: no time, no turn
  EXPECT_EQ(object->transform.orientation.w, 1);
  const double quarter = 3.141592653589793 / 2;
  demo::Turn(object, quarter, 0, 1.0);
  // A reference, not a copy, so the length check at the end sees the result of the last turn too.
  const gfx3D::Quaternion& q = object->transform.orientation;
  // A quaternion holds half the angle: a quarter turn gives w = cos(45 degrees), about 0.7071. The
  // sign of y depends on the direction of rotation, so only its size is compared.
  EXPECT_NEAR(q.w, std::cos(quarter / 2), 1e-9);
  EXPECT_NEAR(std::fabs(q.y), std::sin(quarter / 2), 1e-9);  // about the vertical axis
  demo::Turn(object, 0, quarter, 0.5);
  // Turns about different axes, one after the other, must keep the quaternion at unit length, or
  // the object would be scaled as it spins.
  EXPECT_NEAR(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z, 1, 1e-12);
  oInstance_DecRef(object);
}

TEST(Scene, CameraAndLightsStartWhereTheScenePutsThem) {
  auto* camera = static_cast<gfx3D::Camera*>(oInstance_New(gfx3D::class_Camera));
  oInstance_IncRef(camera);
  demo::SetUpCamera(camera);
  EXPECT_EQ(camera->position.z, -520);
  // The field of view is kept in radians, so it is converted to degrees here.
  EXPECT_NEAR(camera->fov * 180 / 3.141592653589793, 53, 1e-6);
  Object* lightObject = gfx3D::NewObject();
  oInstance_IncRef(lightObject);
  demo::SetUpLightObject(lightObject);
  EXPECT_TRUE(lightObject->flags.light);
  EXPECT_FALSE(lightObject->flags.mesh);
  EXPECT_EQ(lightObject->transform.position.y, -400);
  EXPECT_EQ(lightObject->light.lightObject, lightObject);
  EXPECT_EQ(lightObject->light.multiplier, 1);
  EXPECT_EQ(lightObject->light.specular.g, 1);
  EXPECT_EQ(demo::FrontLight().multiplier, 0.5f);
  EXPECT_EQ(demo::FrontLight().specular.r, 0);
  struct Case {
    int x, y, w, h;
    double px, py;
  };
  // The position is the pointer less half the window, with integer halves: 401 / 2 is 200 and 399
  // / 2 is 199. A pointer outside the window isn't clamped: -30 - 200 gives -230.
  const Case cases[] = {{200, 200, 400, 400, 0, 0},
                        {0, 0, 400, 400, -200, -200},
                        {0, 0, 401, 399, -200, -199},
                        {-30, 450, 400, 400, -230, 250}};
  for (const Case& c : cases) {
    gfx3D::Vector3D p = demo::PointerLightPosition(c.x, c.y, c.w, c.h);
    EXPECT_EQ(p.x, c.px);
    EXPECT_EQ(p.y, c.py);
    EXPECT_NEAR(p.z, -114.2857, 1e-4);  // a world position between camera and grid
  }
  oInstance_DecRef(lightObject);
  oInstance_DecRef(camera);
}

}  // namespace
