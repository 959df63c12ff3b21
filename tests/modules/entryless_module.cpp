// A library that is no module: it has the unload entry but not the load entry.
#include "com/instance.h"

extern "C" {

__declspec(dllexport) int unloadCalls = 0;

__declspec(dllexport) bool __stdcall __ovrinDll_Unload(ovrin::com::Module*) {
  unloadCalls++;
  return true;
}
}
