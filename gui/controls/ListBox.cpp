#include "gui/controls/ListBox.h"

void RegisterModule_ListBox(ovrin::com::Module*) {}

void UnregisterModule_ListBox(ovrin::com::Module*) {}
