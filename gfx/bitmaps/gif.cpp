#include "gfx/bitmaps/gif.h"

void RegisterModule_gif(ovrin::com::Module*) {}

void UnregisterModule_gif(ovrin::com::Module*) {}
