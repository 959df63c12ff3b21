#include "gfx/Color.h"

void RegisterModule_Color(ovrin::com::Module*) {}

void UnregisterModule_Color(ovrin::com::Module*) {}
