#include "gfx/Resource.h"
#include "com/runtimeFiles.h"

namespace ovrin::gfx {

com::Class* class_Resource;
com::VirtualSlot<void(Resource*, Resource*)> resource_Reference;
com::VirtualSlot<void(Resource*, Resource*, DisplaySystem*)> resource_Load;
com::VirtualSlot<void(Resource*)> resource_Dereference;

namespace {

// The window class belongs to the windowing layer, registered later.
com::Class* class_ResourceWindow;

const com::ImportDecl imports[] = {
    com::ImportClass(&class_ResourceWindow, "ovrin::gui::Window"),
    com::ImportSlot(&resource_Reference, "ovrin::gfx::Resource", "Reference"),
    com::ImportSlot(&resource_Load, "ovrin::gfx::Resource", "Load"),
    com::ImportSlot(&resource_Dereference, "ovrin::gfx::Resource", "Dereference"),
};

}  // namespace

void AddResourceToWindow(void* window, Resource* resource) {
  if (!window || !class_ResourceWindow) return;
  com::Method* method =
      com::oClass_FindMethod(class_ResourceWindow, "AddResource", com::runtimeModule);
  if (!method) return;
  if (auto* add = com::BodyOf<void(void*, Resource*)>(method->function)) add(window, resource);
}

}  // namespace ovrin::gfx

using namespace ovrin::com;

void RegisterModule_Resource(Module* module) {
  ClassRegistration resource = DeclareClass(&ovrin::gfx::class_Resource, normalClass,
                                            "ovrin::gfx::Resource", "", 0, 0, nullptr, nullptr,
                                            module);
  resource.VirtualMethod("Reference", "void Reference(ovrin::gfx::Resource resource)", nullptr);
  resource.VirtualMethod(
      "Load", "void Load(ovrin::gfx::Resource copy, ovrin::gfx::DisplaySystem displaySystem)",
      nullptr);
  resource.VirtualMethod("Dereference", "void Dereference()", nullptr);
  DeclareImports(module, ovrin::gfx::imports);
}

void UnregisterModule_Resource(Module* module) {
  if (module == runtimeModule) ForgetImports(ovrin::gfx::imports);
  if (BelongsToProgram(module)) ovrin::gfx::class_Resource = nullptr;
}
