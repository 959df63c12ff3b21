#include "gfx/FontResource.h"

void RegisterModule_FontResource(ovrin::com::Module*) {}

void UnregisterModule_FontResource(ovrin::com::Module*) {}
