#include "gui/GuiApplication.h"
#include "com/runtimeFiles.h"

void RegisterModule_GuiApplication(ovrin::com::Module*) {}

void UnregisterModule_GuiApplication(ovrin::com::Module*) {}
