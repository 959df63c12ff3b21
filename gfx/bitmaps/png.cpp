#include "gfx/bitmaps/png.h"

void RegisterModule_png(ovrin::com::Module*) {}

void UnregisterModule_png(ovrin::com::Module*) {}
