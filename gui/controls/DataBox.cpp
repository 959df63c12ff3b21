#include "gui/controls/DataBox.h"

void RegisterModule_DataBox(ovrin::com::Module*) {}

void UnregisterModule_DataBox(ovrin::com::Module*) {}
