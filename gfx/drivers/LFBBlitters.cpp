#include "gfx/drivers/LFBBlitters.h"
#include "com/runtimeFiles.h"

void RegisterModule_LFBBlitters(ovrin::com::Module*) {}

void UnregisterModule_LFBBlitters(ovrin::com::Module*) {}
