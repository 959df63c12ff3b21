/*
 * Builds and lights a cube-shaped grid of spheres and turns it as one body. LoadScene runs
 * BuildSphereGrid, which makes the mesh of the model sphere and then the children that share it,
 * and afterwards scales the whole group. ReleaseMaterials undoes only the material part, so a
 * later load finds the children in place and just supplies new materials. The remaining functions
 * fill in the camera and light values and apply spin to an object's orientation.
 */
#include "demo/Scene.h"

#include "com/memory.h"
#include "com/registration.h"
#include "gfx/DisplaySystem.h"
#include "gfx3D/Camera.h"
#include "gfx3D/Mesh.h"
#include "gfx3D/Quaternion.h"
#include "gfx3D/meshes/Sphere.h"

using namespace ovrin;
using gfx3D::Material;
using gfx3D::Object;

namespace demo {

ovrin::com::Class* class_Lumidots;

namespace {

constexpr float gridSteps[gridSide] = {-1, -0.5f, 0, 0.5f, 1};
constexpr float sphereScale = 1.0f / 7;
constexpr float sceneScale = 100;
constexpr int sphereRings = 25;
// Between the camera (z = -520) and the front of the grid (z = -100).
constexpr double pointerLightDepth = -114.28571510314941;

// A sphere's colour runs from black at (-1, -1, -1) to white at (1, 1, 1).
void GiveMaterial(Object* child, gfx::DisplaySystem* displaySystem) {
  auto* material = static_cast<Material*>(com::oSystem_New0(sizeof(Material)));
  if (!material) return;
  const gfx3D::Vector3D& at = child->transform.position;
  material->opacity = 1;
  material->diffuse = {static_cast<float>((at.x + 1) / 2), static_cast<float>((at.y + 1) / 2),
                       static_cast<float>((at.z + 1) / 2)};
  material->ambient = material->diffuse;
  material->specular = {1, 1, 1};
  material->power = 32;
  child->SetMaterial(material);
  displaySystem->AddMaterial(material);
}

void AddSphere(Lumidots* scene, float x, float y, float z) {
  Object* child = gfx3D::NewObject();  // the scene lets go of it
  if (!child) return;
  gfx3D::ObjectFlags flags = child->flags;
  // The mesh stays the model's, so the child must not count as its owner.
  flags.ownMesh = 0;
  child->SetFlags(flags);
  child->Duplicate(scene->sphere);
  scene->AddName(child, nullptr);
  // Starts from the child's current transform, so its orientation is kept while position and
  // scaling are replaced.
  gfx3D::Transform transform = child->transform;
  transform.position = {x, y, z};
  transform.scaling = {sphereScale, sphereScale, sphereScale};
  child->SetTransform(transform);
}

}  // namespace

void Lumidots::BuildSphereGrid(gfx::DisplaySystem* displaySystem) {
  sphere->Create(displaySystem);
  if (!sphere->mesh) return;
  // Children exist already on a repeated load; adding them again would put two spheres at each
  // place.
  if (!FirstChild())
    for (float x : gridSteps)
      for (float y : gridSteps)
        for (float z : gridSteps) AddSphere(this, x, y, z);
  for (Object* child = FirstChild(); child; child = child->next) {
    // The material comes before ApplyTranslucency, which is given the child and so sees it with
    // its material set.
    if (!child->material) GiveMaterial(child, displaySystem);
    child->mesh->ApplyTranslucency(child);
  }
}

void Lumidots::ReleaseMaterials(gfx::DisplaySystem* displaySystem) {
  for (Object* child = FirstChild(); child; child = child->next) {
    if (!child->material) continue;
    // Taken out of the display system while the child still holds the pointer. Clearing it
    // afterwards is what makes BuildSphereGrid supply a new one; with no display system only the
    // pointer is cleared.
    if (displaySystem) displaySystem->RemoveMaterial(child->material);
    child->SetMaterial(nullptr);
  }
}

void LoadScene(Lumidots* scene, gfx::DisplaySystem* displaySystem) {
  scene->BuildSphereGrid(displaySystem);
  gfx3D::Transform transform = scene->transform;
  // Grid places from -1 to 1 become -100 to 100, and a sphere's total scale is 100 / 7, about
  // 14.3.
  transform.scaling = {sceneScale, sceneScale, sceneScale};
  scene->SetTransform(transform);
  scene->UpdateTransform();
  scene->SetMinMaxRadius(false);
}

bool Lumidots::Construct(void* instance) {
  auto* scene = static_cast<Lumidots*>(static_cast<com::Instance*>(instance));
  scene->sphere = static_cast<gfx3D::meshes::Sphere*>(com::oInstance_New(gfx3D::meshes::class_Sphere));
  if (!scene->sphere) return false;
  // This reference is the one Destruct gives back.
  com::oInstance_IncRef(scene->sphere);
  scene->sphere->SetNumLat(sphereRings);
  scene->sphere->SetNumLon(sphereRings);
  return true;
}

void Lumidots::Destruct(void* instance) {
  auto* scene = static_cast<Lumidots*>(static_cast<com::Instance*>(instance));
  com::oInstance_DecRef(scene->sphere);
  scene->sphere = nullptr;
}

void RegisterLumidots(com::Module* module) {
  com::DeclareClass<Lumidots, Object>(&class_Lumidots, "Lumidots", "ovrin::gfx3D::Object",
                                      module, com::privateAccess);
}

gfx::Light FrontLight() {
  // Specular stays zero, so this light adds no highlights.
  gfx::Light light{};
  light.diffuse = {1, 1, 1};
  light.orientation = {1, 0, 0, 0};
  light.multiplier = 0.5f;
  return light;
}

void SetUpCamera(gfx3D::Camera* camera) {
  camera->type = gfx3D::fixedCamera;
  camera->position = {0, 0, -520};
  camera->orientation = {1, 0, 0, 0};
  camera->fov = 0.9250245035569946;  // 53 degrees
}

// The position is only a starting value: each redraw moves the object to the pointer.
void SetUpLightObject(Object* lightObject) {
  gfx3D::ObjectFlags flags{};
  flags.light = 1;
  lightObject->SetFlags(flags);
  gfx3D::Transform transform{};
  transform.position = {0, -400, 0};
  transform.orientation = {1, 0, 0, 0};
  transform.scaling = {1, 1, 1};
  lightObject->SetTransform(transform);
  gfx::Light& light = lightObject->light;
  light = gfx::Light{};
  light.diffuse = light.specular = {1, 1, 1};
  light.lightObject = lightObject;
  light.multiplier = 1;
}

gfx3D::Vector3D PointerLightPosition(int x, int y, int w, int h) {
  // The middle of the client area maps to x = 0, y = 0. With w = 400, x = 300 gives 100; halves
  // are whole numbers, so w = 401 also subtracts 200.
  return {static_cast<double>(x - w / 2), static_cast<double>(y - h / 2), pointerLightDepth};
}

void Turn(Object* object, double yawRate, double pitchRate, double dt) {
  gfx3D::Euler angles{yawRate * dt, pitchRate * dt, 0};
  gfx3D::Quaternion step{};
  angles.ToQuaternion(step);
  gfx3D::Quaternion turned{};
  turned.Multiply(object->transform.orientation, step);
  gfx3D::Transform transform = object->transform;
  // Brings the product back to unit length, so that rounding errors don't build up over many small
  // steps and distort the object.
  transform.orientation.Normalize(turned);
  object->SetTransform(transform);
  object->UpdateTransform();
}

}  // namespace demo
