#include "gfx3D/Vector3D.h"

void RegisterModule_Vector3D(ovrin::com::Module*) {}

void UnregisterModule_Vector3D(ovrin::com::Module*) {}
