#include "gfx/bitmaps/pcx.h"
#include "com/runtimeFiles.h"

void RegisterModule_pcx(ovrin::com::Module*) {}

void UnregisterModule_pcx(ovrin::com::Module*) {}
