#include "gui/controls/Menu.h"
#include "com/runtimeFiles.h"

void RegisterModule_Menu(ovrin::com::Module*) {}

void UnregisterModule_Menu(ovrin::com::Module*) {}
