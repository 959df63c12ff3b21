#include "gfx3D/Quaternion.h"

void RegisterModule_Quaternion(ovrin::com::Module*) {}

void UnregisterModule_Quaternion(ovrin::com::Module*) {}
