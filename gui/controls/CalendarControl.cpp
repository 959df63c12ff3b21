#include "gui/controls/CalendarControl.h"
#include "com/runtimeFiles.h"

void RegisterModule_CalendarControl(ovrin::com::Module*) {}

void UnregisterModule_CalendarControl(ovrin::com::Module*) {}
