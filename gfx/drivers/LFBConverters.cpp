#include "gfx/drivers/LFBConverters.h"
#include "com/runtimeFiles.h"

void RegisterModule_LFBConverters(ovrin::com::Module*) {}

void UnregisterModule_LFBConverters(ovrin::com::Module*) {}
