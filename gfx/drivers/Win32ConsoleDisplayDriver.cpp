#include "gfx/drivers/Win32ConsoleDisplayDriver.h"

void RegisterModule_Win32ConsoleDisplayDriver(ovrin::com::Module*) {}

void UnregisterModule_Win32ConsoleDisplayDriver(ovrin::com::Module*) {}
