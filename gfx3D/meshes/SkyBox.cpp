#include "gfx3D/meshes/SkyBox.h"
#include "com/runtimeFiles.h"

void RegisterModule_SkyBox(ovrin::com::Module*) {}

void UnregisterModule_SkyBox(ovrin::com::Module*) {}
