// The demonstration's scene as the frame benchmarks draw it: its grid of
// lit spheres, its camera and its two lights, the pointer's light over the
// middle of a square window, drawn through the runtime's 3D drawing walk.
#pragma once

#include "com/instance.h"
#include "demo/Scene.h"
#include "gfx/Display.h"
#include "gfx/DisplaySystem.h"
#include "gfx/Records3D.h"
#include "gfx/Surface.h"
#include "gfx3D/Camera.h"
#include "gfx3D/Display3D.h"
#include "gfx3D/Object.h"
#include "gfx3D/meshes/Sphere.h"

namespace ovrin::bench {

struct FrameScene {
  gfx3D::Camera* camera = nullptr;
  gfx3D::Object* model = nullptr;  // the scene's sphere, whose one mesh the grid shares
  gfx3D::Object* scene = nullptr;
  gfx3D::Object* lightObject = nullptr;
  gfx::Light light0 = {};

  // On `system`, for a display of side x side.
  bool Build(gfx::DisplaySystem* system, int side) {
    auto* grid = static_cast<demo::Lumidots*>(com::oInstance_New(demo::class_Lumidots));
    com::oInstance_IncRef(grid);
    demo::LoadScene(grid, system);
    scene = grid;
    model = grid->sphere;
    if (!model->mesh) return false;
    camera = static_cast<gfx3D::Camera*>(com::oInstance_New(gfx3D::class_Camera));
    com::oInstance_IncRef(camera);
    demo::SetUpCamera(camera);
    camera->Setup(side, side, nullptr);
    camera->Update();
    light0 = demo::FrontLight();
    lightObject = gfx3D::NewObject();
    com::oInstance_IncRef(lightObject);
    demo::SetUpLightObject(lightObject);
    lightObject->light.direction = demo::PointerLightPosition(side / 2, side / 2, side, side);
    return true;
  }

  // Cleared to black and drawn, under the display's render lock; the 2D
  // state is back afterwards.
  void Draw(gfx::Display* display) {
    gfx::Surface* surface = display->GetSurface(0, 0, nullptr);
    surface->SetBackground({0});
    surface->Clear(gfx::colorAndDepth);
    camera->Update();
    gfx::SetCamera(display, surface, camera);
    gfx::SetLight(display, 0, &light0);
    gfx::SetLight(display, 1, &lightObject->light);
    display->SetFogDensity(0);
    gfx::DrawObject(display, scene);
    gfx::SetCamera(display, surface, nullptr);
    com::oInstance_DecRef(surface);
  }

  void Close() {
    for (gfx3D::Object* object : {scene, lightObject})
      if (object) com::oInstance_DecRef(object);
    if (camera) com::oInstance_DecRef(camera);
  }
};

}  // namespace ovrin::bench
