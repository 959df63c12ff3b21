#include "gfx/drivers/direct3D8.h"

void RegisterModule_direct3D8(ovrin::com::Module*) {}

void UnregisterModule_direct3D8(ovrin::com::Module*) {}
