#include "gfx/Bitmap.h"
#include "com/runtimeFiles.h"

void RegisterModule_Bitmap(ovrin::com::Module*) {}

void UnregisterModule_Bitmap(ovrin::com::Module*) {}
