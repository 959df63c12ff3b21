#include "gui/dialogs/WindowList.h"

void RegisterModule_WindowList(ovrin::com::Module*) {}

void UnregisterModule_WindowList(ovrin::com::Module*) {}
