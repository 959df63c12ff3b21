#include "gfx3D/meshes/Cube.h"

void RegisterModule_Cube(ovrin::com::Module*) {}

void UnregisterModule_Cube(ovrin::com::Module*) {}
