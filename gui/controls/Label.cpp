#include "gui/controls/Label.h"

void RegisterModule_Label(ovrin::com::Module*) {}

void UnregisterModule_Label(ovrin::com::Module*) {}
