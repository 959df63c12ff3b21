#include "gfx3D/Camera.h"
#include "com/runtimeFiles.h"

void RegisterModule_Camera(ovrin::com::Module*) {}

void UnregisterModule_Camera(ovrin::com::Module*) {}
