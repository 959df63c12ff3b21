#include "gfx/Resource.h"

void RegisterModule_Resource(ovrin::com::Module*) {}

void UnregisterModule_Resource(ovrin::com::Module*) {}
