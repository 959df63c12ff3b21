#include "gui/GuiApplication.h"

void RegisterModule_GuiApplication(ovrin::com::Module*) {}

void UnregisterModule_GuiApplication(ovrin::com::Module*) {}
