#include "gui/Enumeration.h"
#include "com/runtimeFiles.h"

void RegisterModule_Enumeration(ovrin::com::Module*) {}

void UnregisterModule_Enumeration(ovrin::com::Module*) {}
