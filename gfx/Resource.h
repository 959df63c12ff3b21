// A resource is a small description (an image file with loading options, a
// font face with size and style) that a display system turns into a loaded
// object once, shared by every description that asks for the same thing:
// DisplaySystem::LoadResource makes or finds the shared copy and has the
// caller's description borrow from it.
#pragma once

#include "com/instance.h"
#include "com/ovrin.h"
#include "gfx/forward.h"

namespace ovrin::gfx {

struct Resource : com::Instance {};

// Reference: the caller's description takes what it needs from the shared
// copy. Load: a new shared copy takes the settings of the description `copy`
// and loads on the display system. Dereference: the description gives up
// what Reference took.
extern com::VirtualSlot<void(Resource*, Resource*)> resource_Reference;
extern com::VirtualSlot<void(Resource*, Resource*, DisplaySystem*)> resource_Load;
extern com::VirtualSlot<void(Resource*)> resource_Dereference;

extern com::Class* class_Resource;

// The `window` property of the resource kinds: registers the resource with
// the window (Window::AddResource), which loads it whenever the window has a
// display. Nothing for a null window, or before the window class exists.
void AddResourceToWindow(void* window, Resource* resource);

}  // namespace ovrin::gfx

