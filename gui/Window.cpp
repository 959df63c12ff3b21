#include "gui/Window.h"

void RegisterModule_Window(ovrin::com::Module*) {}

void UnregisterModule_Window(ovrin::com::Module*) {}
