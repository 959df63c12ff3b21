// The demonstration's scene: a 5 x 5 x 5 grid of small spheres whose colours
// follow their places, the camera that looks at it, the light that stands
// still and the light that follows the pointer.
#pragma once

#include "com/instance.h"
#include "gfx/Records3D.h"
#include "gfx/forward.h"
#include "gfx3D/Object.h"
#include "gfx3D/forward.h"

namespace ovrin::gfx3D::meshes {
struct Sphere;
}

namespace demo {

// The group of spheres. Every sphere is a child sharing the mesh of one
// model sphere, which the group holds.
struct Lumidots : ovrin::gfx3D::Object {
  ovrin::gfx3D::meshes::Sphere* sphere;  // held

  // Builds the model's mesh on the display system and, the first time, the
  // 125 spheres. A later call (the graphics loaded again) builds the mesh
  // again and gives a material to each sphere that has none, so the grid is
  // never doubled.
  void BuildSphereGrid(ovrin::gfx::DisplaySystem* displaySystem);
  // The display system owns the spheres' materials: when the graphics unload
  // they are taken out of it, before it can go and free them.
  void ReleaseMaterials(ovrin::gfx::DisplaySystem* displaySystem);

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

extern ovrin::com::Class* class_Lumidots;

// The window's graphics load: the grid built on the display system and
// scaled to span 200 units about the origin.
void LoadScene(Lumidots* scene, ovrin::gfx::DisplaySystem* displaySystem);

constexpr int gridSide = 5;
constexpr int sphereCount = gridSide * gridSide * gridSide;

// Registers "Lumidots" into the demonstration's module.
void RegisterLumidots(ovrin::com::Module* module);

// Light 0: a white light from the front at half strength.
ovrin::gfx::Light FrontLight();

// The initial state of the two scene globals.
void SetUpCamera(ovrin::gfx3D::Camera* camera);
void SetUpLightObject(ovrin::gfx3D::Object* lightObject);

// Where the pointer's light stands for the pointer at (x, y) of a client area
// of w x h: over the pointer, between the camera and the grid (world space).
ovrin::gfx3D::Vector3D PointerLightPosition(int x, int y, int w, int h);

// Turns the object by the spin rates (radians per second) over dt seconds.
void Turn(ovrin::gfx3D::Object* object, double yawRate, double pitchRate, double dt);

}  // namespace demo
