#include "gfx/Bitmap.h"

void RegisterModule_Bitmap(ovrin::com::Module*) {}

void UnregisterModule_Bitmap(ovrin::com::Module*) {}
