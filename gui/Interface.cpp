#include "gui/Interface.h"

void RegisterModule_Interface(ovrin::com::Module*) {}

void UnregisterModule_Interface(ovrin::com::Module*) {}
