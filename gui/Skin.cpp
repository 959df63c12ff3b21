#include "gui/Skin.h"

void RegisterModule_Skin(ovrin::com::Module*) {}

void UnregisterModule_Skin(ovrin::com::Module*) {}
