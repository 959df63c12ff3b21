#include "gfx/bitmaps/pcx.h"

void RegisterModule_pcx(ovrin::com::Module*) {}

void UnregisterModule_pcx(ovrin::com::Module*) {}
