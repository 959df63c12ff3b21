#include "gui/drivers/Win32ConsoleInterface.h"
#include "com/runtimeFiles.h"

void RegisterModule_Win32ConsoleInterface(ovrin::com::Module*) {}

void UnregisterModule_Win32ConsoleInterface(ovrin::com::Module*) {}
