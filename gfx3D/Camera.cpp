#include "gfx3D/Camera.h"

void RegisterModule_Camera(ovrin::com::Module*) {}

void UnregisterModule_Camera(ovrin::com::Module*) {}
