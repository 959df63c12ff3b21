// This file's classes exist on other platforms only; on Windows it registers nothing.
#include "com/runtimeFiles.h"
#include "gfx/drivers/TerminalDisplayDriver.h"

void RegisterModule_TerminalDisplayDriver(ovrin::com::Module*) {}

void UnregisterModule_TerminalDisplayDriver(ovrin::com::Module*) {}
