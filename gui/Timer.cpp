#include "gui/Timer.h"
#include "com/runtimeFiles.h"

void RegisterModule_Timer(ovrin::com::Module*) {}

void UnregisterModule_Timer(ovrin::com::Module*) {}
