#include "gui/skins/TVisionSkin.h"
#include "com/runtimeFiles.h"

void RegisterModule_TVisionSkin(ovrin::com::Module*) {}

void UnregisterModule_TVisionSkin(ovrin::com::Module*) {}
