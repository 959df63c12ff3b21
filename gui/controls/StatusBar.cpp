#include "gui/controls/StatusBar.h"
#include "com/runtimeFiles.h"

void RegisterModule_StatusBar(ovrin::com::Module*) {}

void UnregisterModule_StatusBar(ovrin::com::Module*) {}
