#include "gui/drivers/Win32Interface.h"

void RegisterModule_Win32Interface(ovrin::com::Module*) {}

void UnregisterModule_Win32Interface(ovrin::com::Module*) {}
