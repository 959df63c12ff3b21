#include "gui/Anchor.h"
#include "com/runtimeFiles.h"

void RegisterModule_Anchor(ovrin::com::Module*) {}

void UnregisterModule_Anchor(ovrin::com::Module*) {}
