#include "gui/controls/DataBox.h"
#include "com/runtimeFiles.h"

void RegisterModule_DataBox(ovrin::com::Module*) {}

void UnregisterModule_DataBox(ovrin::com::Module*) {}
