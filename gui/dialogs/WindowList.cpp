#include "gui/dialogs/WindowList.h"
#include "com/runtimeFiles.h"

void RegisterModule_WindowList(ovrin::com::Module*) {}

void UnregisterModule_WindowList(ovrin::com::Module*) {}
