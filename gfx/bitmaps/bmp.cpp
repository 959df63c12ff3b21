#include "gfx/bitmaps/bmp.h"

void RegisterModule_bmp(ovrin::com::Module*) {}

void UnregisterModule_bmp(ovrin::com::Module*) {}
