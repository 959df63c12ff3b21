#include "gui/Anchor.h"

void RegisterModule_Anchor(ovrin::com::Module*) {}

void UnregisterModule_Anchor(ovrin::com::Module*) {}
