#include "gui/drivers/Win32Interface.h"
#include "com/runtimeFiles.h"

void RegisterModule_Win32Interface(ovrin::com::Module*) {}

void UnregisterModule_Win32Interface(ovrin::com::Module*) {}
