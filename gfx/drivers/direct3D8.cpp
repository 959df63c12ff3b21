#include "gfx/drivers/direct3D8.h"
#include "com/runtimeFiles.h"

void RegisterModule_direct3D8(ovrin::com::Module*) {}

void UnregisterModule_direct3D8(ovrin::com::Module*) {}
