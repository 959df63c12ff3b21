#include "gui/controls/CalendarControl.h"

void RegisterModule_CalendarControl(ovrin::com::Module*) {}

void UnregisterModule_CalendarControl(ovrin::com::Module*) {}
