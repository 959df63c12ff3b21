#include "gfx/Resource.h"
#include "com/runtimeFiles.h"

void RegisterModule_Resource(ovrin::com::Module*) {}

void UnregisterModule_Resource(ovrin::com::Module*) {}
