#include "gfx/bitmaps/png.h"
#include "com/runtimeFiles.h"

void RegisterModule_png(ovrin::com::Module*) {}

void UnregisterModule_png(ovrin::com::Module*) {}
