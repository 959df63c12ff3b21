#include "gfx3D/Mesh.h"

void RegisterModule_Mesh(ovrin::com::Module*) {}

void UnregisterModule_Mesh(ovrin::com::Module*) {}
