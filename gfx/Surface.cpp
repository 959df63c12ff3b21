#include "gfx/Surface.h"
#include "com/runtimeFiles.h"

void RegisterModule_Surface(ovrin::com::Module*) {}

void UnregisterModule_Surface(ovrin::com::Module*) {}
