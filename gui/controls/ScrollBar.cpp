#include "gui/controls/ScrollBar.h"
#include "com/runtimeFiles.h"

void RegisterModule_ScrollBar(ovrin::com::Module*) {}

void UnregisterModule_ScrollBar(ovrin::com::Module*) {}
