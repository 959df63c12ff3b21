#include "gui/dialogs/MessageBox.h"

void RegisterModule_MessageBox(ovrin::com::Module*) {}

void UnregisterModule_MessageBox(ovrin::com::Module*) {}
