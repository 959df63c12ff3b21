#include "gfx3D/meshes/Sphere.h"

void RegisterModule_Sphere(ovrin::com::Module*) {}

void UnregisterModule_Sphere(ovrin::com::Module*) {}
