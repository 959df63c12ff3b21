#include "gfx3D/Object.h"
#include "com/runtimeFiles.h"

void RegisterModule_Object(ovrin::com::Module*) {}

void UnregisterModule_Object(ovrin::com::Module*) {}
