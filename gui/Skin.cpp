#include "gui/Skin.h"
#include "com/runtimeFiles.h"

void RegisterModule_Skin(ovrin::com::Module*) {}

void UnregisterModule_Skin(ovrin::com::Module*) {}
