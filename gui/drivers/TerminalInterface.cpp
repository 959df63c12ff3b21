// This file's classes exist on other platforms only; on Windows it registers nothing.
#include "com/runtimeFiles.h"
#include "gui/drivers/TerminalInterface.h"

void RegisterModule_TerminalInterface(ovrin::com::Module*) {}

void UnregisterModule_TerminalInterface(ovrin::com::Module*) {}
