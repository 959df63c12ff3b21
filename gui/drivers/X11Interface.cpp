// This file's classes exist on other platforms only; on Windows it registers nothing.
#include "com/runtimeFiles.h"
#include "gui/drivers/X11Interface.h"

void RegisterModule_X11Interface(ovrin::com::Module*) {}

void UnregisterModule_X11Interface(ovrin::com::Module*) {}
