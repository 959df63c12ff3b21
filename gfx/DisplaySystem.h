// One use of a display driver: the driver chosen by name, the device-wide
// state it keeps, and what belongs to the device rather than to one window
// (materials, textures, the driver storage of meshes, shared loaded copies of
// resources), behind one re-entrant lock.
#pragma once

#include <cstddef>

#include "com/instance.h"
#include "com/ovrin.h"
#include "gfx/Display.h"
#include "gfx/forward.h"
#include "gfx3D/forward.h"
#include "sys/List.h"
#include "sys/Mutex.h"

namespace ovrin::gfx {

struct DisplaySystem : com::Instance {
  com::Class* driver;
  void* window;  // the platform window handle
  PixelFormat pixelFormat;
  DisplayFlags flags;
  int numDisplays;
  sys::List resources;  // of DisplaySystemResPtr
  sys::List materials;  // of Material; named ones sorted by name
  sys::List textures;   // of NamedLink: owned name, data the Bitmap
  sys::List meshes;     // of Link: data the Mesh
  void* driverData;
  int lockCount;
  sys::Mutex mutex;

  bool AddMaterial(gfx3D::Material* material);
  gfx3D::Material* AddNamedMaterial(const char* name);
  sys::NamedLink* AddTexture(const char* name, Bitmap* bitmap);
  void ClearMaterials();
  void ClearMeshes();
  void ClearTextures();
  bool Create(const char* driverName, void* window, bool fullScreen);
  gfx3D::Material* GetMaterial(const char* name);
  Bitmap* GetTexture(const char* name);
  // The shared loaded copy of an equal resource of the same class, made and
  // loaded on this system when there is none; the caller's resource then
  // references it. The handle goes back to UnloadResource.
  DisplaySystemResPtr* LoadResource(Resource* resource);
  // The outermost Lock also locks the driver's side (LockSystem), the last
  // Unlock unlocks it (UnlockSystem).
  // Lock: takes the display system's lock, recursively.
  bool Lock();
  bool RemoveMaterial(gfx3D::Material* material);
  bool RemoveMesh(gfx3D::Mesh* mesh);
  bool RemoveTexture(const char* name);
  // Dereferences the caller's resource and drops one reference of the
  // shared copy; the last one releases it and its handle.
  void UnloadResource(Resource* resource, DisplaySystemResPtr* res);
  // Lock: releases the display system's lock.
  void Unlock();

  // These four accept a null display system: fonts are measured and loaded
  // before any display exists, on the software driver.
  static sys::Link* AddMesh(DisplaySystem* system, gfx3D::Mesh* mesh);
  static void FontExtent(DisplaySystem* system, drivers::Font* font, const byte* text, int len,
                         int* width, int* height);
  static drivers::Font* LoadFont(DisplaySystem* system, const char* faceName, float size,
                                 uint flags);
  static void UnloadFont(DisplaySystem* system, drivers::Font* font);

  static bool Construct(void* instance);
  static void Destruct(void* instance);
};

OVRIN_ASSERT_LAYOUT(offsetof(DisplaySystem, driver) == 12 &&
                        offsetof(DisplaySystem, flags) == 24 &&
                        offsetof(DisplaySystem, resources) == 32 &&
                        offsetof(DisplaySystem, meshes) == 92 &&
                        offsetof(DisplaySystem, driverData) == 112 &&
                        offsetof(DisplaySystem, mutex) == 120 && sizeof(DisplaySystem) == 144,
                    "DisplaySystem is the header plus its fields in registered order");

// The item of `resources`; a pointer to it is the handle of one shared copy.
struct DisplaySystemResPtr {
  DisplaySystemResPtr* prev;
  DisplaySystemResPtr* next;
  com::Instance* resource;  // the shared loaded copy
};

static_assert(sizeof(DisplaySystemResPtr) == 12, "DisplaySystemResPtr is three pointers");

extern com::Class* class_DisplaySystem;

}  // namespace ovrin::gfx
