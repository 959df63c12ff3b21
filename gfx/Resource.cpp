/*
 * Sets up the base resource class and the virtual slots through which a display system loads,
 * references and dereferences resources of different kinds. It also forwards resources to windows
 * through an imported method, so it needs no windowing header.
 */
#include "com/registration.h"
#include "com/runtimeFiles.h"
#include "gfx/Resource.h"

namespace ovrin::gfx {

com::Class* class_Resource;
#define OVRIN_DEFINE_RESOURCE_SLOT(name, declaration, ...) \
  com::VirtualSlot<__VA_ARGS__> resource_##name;
// The same slot list is expanded here and in the import table, so a slot added to it is both
// defined and imported.
OVRIN_RESOURCE_SLOTS(OVRIN_DEFINE_RESOURCE_SLOT)
#undef OVRIN_DEFINE_RESOURCE_SLOT

namespace {

// Window::AddResource belongs to the windowing layer, registered later.
void (*window_AddResource)(void* window, Resource* resource);

const com::ImportDecl imports[] = {
    com::ImportMethod(&window_AddResource, "ovrin::gui::Window", "AddResource"),
#define OVRIN_IMPORT_RESOURCE_SLOT(name, declaration, ...) \
  com::ImportSlot(&resource_##name, "ovrin::gfx::Resource", #name),
    OVRIN_RESOURCE_SLOTS(OVRIN_IMPORT_RESOURCE_SLOT)
#undef OVRIN_IMPORT_RESOURCE_SLOT
};

}  // namespace

void AddResourceToWindow(void* window, Resource* resource) {
  // Does nothing for a null window or while the import is not bound.
  if (window && window_AddResource) window_AddResource(window, resource);
}

}  // namespace ovrin::gfx

using namespace ovrin::com;

void RegisterModule_Resource(Module* module) {
  ClassRegistration resource = DeclareClass<ovrin::gfx::Resource>(
      &ovrin::gfx::class_Resource, "ovrin::gfx::Resource", "", module);
  resource.DeclareSlots(ovrin::gfx::ResourceBodies{});
  DeclareImports(module, ovrin::gfx::imports);
}

void UnregisterModule_Resource(Module* module) {
  ForgetImports(module, ovrin::gfx::imports);
  if (BelongsToProgram(module)) ovrin::gfx::class_Resource = nullptr;
}
