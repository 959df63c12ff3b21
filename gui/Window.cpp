#include "gui/Window.h"
#include "com/runtimeFiles.h"

void RegisterModule_Window(ovrin::com::Module*) {}

void UnregisterModule_Window(ovrin::com::Module*) {}
