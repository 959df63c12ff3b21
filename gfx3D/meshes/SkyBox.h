// A box of six textured faces drawn around the eye, without depth test and
// before the rest of a scene, so that it always lies behind everything.
// Each face has a material named after it ("SKYBOX up", ...) whose base map
// is loaded from the sky box's folder.
#pragma once

#include "com/forward.h"
#include "com/ovrin.h"
#include "gfx/forward.h"
#include "gfx3D/Object.h"
#include "gfx3D/Vector3D.h"
#include "gfx3D/forward.h"

namespace ovrin::gfx3D::meshes {

struct SkyBox : Object {
  Vector3Df size;
  const char* folder;     // not copied: the caller keeps it alive
  const char* extension;  // not copied

  bool Create(gfx::DisplaySystem* displaySystem);
  // Inside a 3D pass of the display, as a rule before the scene. Depth
  // testing and writing are on afterwards, whatever they were before.
  void Render(Camera* camera, gfx::Display* display);
  void SetSize(const Vector3Df& value);
  void SetFolder(const char* value);
  void SetExtension(const char* value);

  static bool Construct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(SkyBox, size) == sizeof(Object) &&
                        offsetof(SkyBox, folder) == sizeof(Object) + 12 &&
                        sizeof(SkyBox) == sizeof(Object) + 24,
                    "SkyBox's size, folder and extension follow Object's data");

constexpr Vector3Df skyBoxDefaultSize = {10000, 10000, 10000};
constexpr const char* skyBoxDefaultFolder = ":skycube";
constexpr const char* skyBoxDefaultExtension = "pcx";

extern com::Class* class_SkyBox;

}  // namespace ovrin::gfx3D::meshes

