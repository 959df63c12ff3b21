// This file's classes exist on other platforms only; on Windows it registers nothing.
#include "com/runtimeFiles.h"
#include "gfx/drivers/X11DisplayDriver.h"

void RegisterModule_X11DisplayDriver(ovrin::com::Module*) {}

void UnregisterModule_X11DisplayDriver(ovrin::com::Module*) {}
