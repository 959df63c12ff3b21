#include "gfx/bitmaps/rgb.h"
#include "com/runtimeFiles.h"

void RegisterModule_rgb(ovrin::com::Module*) {}

void UnregisterModule_rgb(ovrin::com::Module*) {}
