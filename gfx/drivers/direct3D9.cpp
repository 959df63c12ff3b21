#include "gfx/drivers/direct3D9.h"
#include "com/runtimeFiles.h"

void RegisterModule_direct3D9(ovrin::com::Module*) {}

void UnregisterModule_direct3D9(ovrin::com::Module*) {}
