#include "gui/controls/Button.h"
#include "com/runtimeFiles.h"

void RegisterModule_Button(ovrin::com::Module*) {}

void UnregisterModule_Button(ovrin::com::Module*) {}
