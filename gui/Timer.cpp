#include "gui/Timer.h"

void RegisterModule_Timer(ovrin::com::Module*) {}

void UnregisterModule_Timer(ovrin::com::Module*) {}
