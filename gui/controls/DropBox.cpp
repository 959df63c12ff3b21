#include "gui/controls/DropBox.h"
#include "com/runtimeFiles.h"

void RegisterModule_DropBox(ovrin::com::Module*) {}

void UnregisterModule_DropBox(ovrin::com::Module*) {}
