#include "gfx/bitmaps/bmp.h"
#include "com/runtimeFiles.h"

void RegisterModule_bmp(ovrin::com::Module*) {}

void UnregisterModule_bmp(ovrin::com::Module*) {}
