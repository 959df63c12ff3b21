#include "gui/controls/ListBox.h"
#include "com/runtimeFiles.h"

void RegisterModule_ListBox(ovrin::com::Module*) {}

void UnregisterModule_ListBox(ovrin::com::Module*) {}
