#include "gui/Interface.h"
#include "com/runtimeFiles.h"

void RegisterModule_Interface(ovrin::com::Module*) {}

void UnregisterModule_Interface(ovrin::com::Module*) {}
