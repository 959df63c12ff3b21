#include "gfx/FontResource.h"
#include "com/runtimeFiles.h"

void RegisterModule_FontResource(ovrin::com::Module*) {}

void UnregisterModule_FontResource(ovrin::com::Module*) {}
