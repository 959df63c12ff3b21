#include "gfx/bitmaps/jpg.h"
#include "com/runtimeFiles.h"

void RegisterModule_jpg(ovrin::com::Module*) {}

void UnregisterModule_jpg(ovrin::com::Module*) {}
