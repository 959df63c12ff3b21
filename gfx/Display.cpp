#include "gfx/Display.h"

void RegisterModule_Display(ovrin::com::Module*) {}

void UnregisterModule_Display(ovrin::com::Module*) {}

void CreateModuleInstances_Display() {}

void DestroyModuleInstances_Display() {}
