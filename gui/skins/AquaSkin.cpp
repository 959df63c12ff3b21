#include "gui/skins/AquaSkin.h"
#include "com/runtimeFiles.h"

void RegisterModule_AquaSkin(ovrin::com::Module*) {}

void UnregisterModule_AquaSkin(ovrin::com::Module*) {}

void CreateModuleInstances_AquaSkin() {}

void DestroyModuleInstances_AquaSkin() {}
