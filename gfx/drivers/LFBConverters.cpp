#include "gfx/drivers/LFBConverters.h"

void RegisterModule_LFBConverters(ovrin::com::Module*) {}

void UnregisterModule_LFBConverters(ovrin::com::Module*) {}
