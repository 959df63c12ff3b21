#include "gui/skins/WindowsSkin.h"

void RegisterModule_WindowsSkin(ovrin::com::Module*) {}

void UnregisterModule_WindowsSkin(ovrin::com::Module*) {}
