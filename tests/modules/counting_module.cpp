// A module library with both entries. It counts the calls and keeps what the
// runtime had filled in when it called, so that tests can read them through
// the exported data.
#include <cstring>

#include "com/instance.h"

using ovrin::com::Module;

extern "C" {

__declspec(dllexport) int loadCalls = 0;
__declspec(dllexport) int unloadCalls = 0;
__declspec(dllexport) Module* loadedModule = nullptr;
__declspec(dllexport) Module* unloadedModule = nullptr;
// The module's name and library as the load entry found them.
__declspec(dllexport) char nameAtLoad[64] = "";
__declspec(dllexport) void* libraryAtLoad = nullptr;

__declspec(dllexport) bool __stdcall __ovrinDll_Load(Module* module) {
  loadCalls++;
  loadedModule = module;
  strncpy(nameAtLoad, module->name ? module->name : "", sizeof(nameAtLoad) - 1);
  libraryAtLoad = module->library;
  return true;
}

__declspec(dllexport) bool __stdcall __ovrinDll_Unload(Module* module) {
  unloadCalls++;
  unloadedModule = module;
  return true;
}
}
