#include "gfx/DisplaySystem.h"

void RegisterModule_DisplaySystem(ovrin::com::Module*) {}

void UnregisterModule_DisplaySystem(ovrin::com::Module*) {}
