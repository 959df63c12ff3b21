// A resource is a small description (an image file with loading options, a
// font face with size and style) that a display system turns into a loaded
// object once, shared by every description that asks for the same thing:
// DisplaySystem::LoadResource makes or finds the shared copy and has the
// caller's description borrow from it.
#pragma once

#include "com/instance.h"
#include "com/ovrin.h"
#include "com/registration.h"
#include "gfx/forward.h"

namespace ovrin::gfx {

struct Resource : com::Instance {};

// Reference: the caller's description takes what it needs from the shared
// copy. Load: a new shared copy takes the settings of the description `copy`
// and loads on the display system. Dereference: the description gives up
// what Reference took.
#define OVRIN_RESOURCE_SLOTS(SLOT)                                                             \
  SLOT(Reference, "void Reference(ovrin::gfx::Resource resource)", void(Resource*, Resource*)) \
  SLOT(Load, "void Load(ovrin::gfx::Resource copy, ovrin::gfx::DisplaySystem displaySystem)",  \
       void(Resource*, Resource*, DisplaySystem*))                                             \
  SLOT(Dereference, "void Dereference()", void(Resource*))
OVRIN_SLOT_BODIES(ResourceBodies, OVRIN_RESOURCE_SLOTS)

#define OVRIN_DECLARE_RESOURCE_SLOT(name, declaration, ...) \
  extern com::VirtualSlot<__VA_ARGS__> resource_##name;
OVRIN_RESOURCE_SLOTS(OVRIN_DECLARE_RESOURCE_SLOT)
#undef OVRIN_DECLARE_RESOURCE_SLOT

// A resource kind's bodies from its own Reference, Load and Dereference,
// which take records of its own kind.
template <typename Kind>
ResourceBodies ResourceBodiesOf() {
  ResourceBodies bodies;
  bodies.Reference = [](Resource* self, Resource* shared) {
    if (self) static_cast<Kind*>(self)->Reference(static_cast<Kind*>(shared));
  };
  bodies.Load = [](Resource* self, Resource* copy, DisplaySystem* displaySystem) {
    if (self) static_cast<Kind*>(self)->Load(static_cast<Kind*>(copy), displaySystem);
  };
  bodies.Dereference = [](Resource* self) {
    if (self) static_cast<Kind*>(self)->Dereference();
  };
  return bodies;
}

extern com::Class* class_Resource;

// The `window` property of the resource kinds: registers the resource with
// the window (Window::AddResource), which loads it whenever the window has a
// display. Nothing for a null window, or before the window class exists.
void AddResourceToWindow(void* window, Resource* resource);

}  // namespace ovrin::gfx

