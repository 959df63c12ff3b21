#include "gfx/Surface.h"

void RegisterModule_Surface(ovrin::com::Module*) {}

void UnregisterModule_Surface(ovrin::com::Module*) {}
