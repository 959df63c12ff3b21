#include "gfx/bitmaps/gif.h"
#include "com/runtimeFiles.h"

void RegisterModule_gif(ovrin::com::Module*) {}

void UnregisterModule_gif(ovrin::com::Module*) {}
