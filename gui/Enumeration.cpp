#include "gui/Enumeration.h"

void RegisterModule_Enumeration(ovrin::com::Module*) {}

void UnregisterModule_Enumeration(ovrin::com::Module*) {}
