#include "gui/dialogs/MessageBox.h"
#include "com/runtimeFiles.h"

void RegisterModule_MessageBox(ovrin::com::Module*) {}

void UnregisterModule_MessageBox(ovrin::com::Module*) {}
