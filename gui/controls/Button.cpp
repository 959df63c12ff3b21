#include "gui/controls/Button.h"

void RegisterModule_Button(ovrin::com::Module*) {}

void UnregisterModule_Button(ovrin::com::Module*) {}
