#include "gui/skins/TVisionSkin.h"

void RegisterModule_TVisionSkin(ovrin::com::Module*) {}

void UnregisterModule_TVisionSkin(ovrin::com::Module*) {}
