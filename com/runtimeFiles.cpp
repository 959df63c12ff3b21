// The load and unload entries of the runtime's own module. They live apart
// from the object runtime's file so that a program that brings its own
// entries (or never loads the runtime module) does not link every file of the
// runtime.
#include "com/runtimeFiles.h"

#include "com/instance.h"

namespace ovrin::com {

// Another module of the same application (the library form's companion
// "ovrinCOM") registers every file again into its own name spaces and gets the
// system records back, but resolves no imports and creates no global instances.
bool __stdcall LoadModule_ovrin(Module* module) {
  if (!runtimeModule) runtimeModule = module;
  bool ownModule = module == runtimeModule;
  if (ownModule) CollectImports();
#define OVRIN_REGISTER(name) RegisterModule_##name(module);
  OVRIN_RUNTIME_FILES(OVRIN_REGISTER)
#undef OVRIN_REGISTER
  if (!ownModule) return true;
  ResolveCollectedImports(module);
#define OVRIN_CREATE(name) CreateModuleInstances_##name();
  OVRIN_RUNTIME_INSTANCES(OVRIN_CREATE)
#undef OVRIN_CREATE
  return true;
}

bool __stdcall UnloadModule_ovrin(Module* module) {
  bool ownModule = module == runtimeModule;
  if (ownModule) {
#define OVRIN_DESTROY(name) DestroyModuleInstances_##name();
    OVRIN_RUNTIME_INSTANCES(OVRIN_DESTROY)
#undef OVRIN_DESTROY
  }
#define OVRIN_UNREGISTER(name) UnregisterModule_##name(module);
  OVRIN_RUNTIME_FILES(OVRIN_UNREGISTER)
#undef OVRIN_UNREGISTER
  if (ownModule) runtimeModule = nullptr;
  return true;
}

}  // namespace ovrin::com
