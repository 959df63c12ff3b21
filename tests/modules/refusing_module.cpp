// A module library whose load entry refuses the module.
#include "com/instance.h"

extern "C" {

__declspec(dllexport) int loadCalls = 0;

__declspec(dllexport) bool __stdcall __ovrinDll_Load(ovrin::com::Module*) {
  loadCalls++;
  return false;
}
}
