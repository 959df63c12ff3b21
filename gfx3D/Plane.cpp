#include "gfx3D/Plane.h"

void RegisterModule_Plane(ovrin::com::Module*) {}

void UnregisterModule_Plane(ovrin::com::Module*) {}
