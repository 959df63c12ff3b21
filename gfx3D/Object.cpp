#include "gfx3D/Object.h"

void RegisterModule_Object(ovrin::com::Module*) {}

void UnregisterModule_Object(ovrin::com::Module*) {}
