#include "gui/controls/Label.h"
#include "com/runtimeFiles.h"

void RegisterModule_Label(ovrin::com::Module*) {}

void UnregisterModule_Label(ovrin::com::Module*) {}
