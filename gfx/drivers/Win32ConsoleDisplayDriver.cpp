#include "gfx/drivers/Win32ConsoleDisplayDriver.h"
#include "com/runtimeFiles.h"

void RegisterModule_Win32ConsoleDisplayDriver(ovrin::com::Module*) {}

void UnregisterModule_Win32ConsoleDisplayDriver(ovrin::com::Module*) {}
