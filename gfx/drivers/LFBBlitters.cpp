#include "gfx/drivers/LFBBlitters.h"

void RegisterModule_LFBBlitters(ovrin::com::Module*) {}

void UnregisterModule_LFBBlitters(ovrin::com::Module*) {}
