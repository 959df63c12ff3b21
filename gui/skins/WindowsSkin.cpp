#include "gui/skins/WindowsSkin.h"
#include "com/runtimeFiles.h"

void RegisterModule_WindowsSkin(ovrin::com::Module*) {}

void UnregisterModule_WindowsSkin(ovrin::com::Module*) {}
