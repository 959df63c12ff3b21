#include "gui/controls/DropBox.h"

void RegisterModule_DropBox(ovrin::com::Module*) {}

void UnregisterModule_DropBox(ovrin::com::Module*) {}
