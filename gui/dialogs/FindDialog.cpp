#include "gui/dialogs/FindDialog.h"
#include "com/runtimeFiles.h"

void RegisterModule_FindDialog(ovrin::com::Module*) {}

void UnregisterModule_FindDialog(ovrin::com::Module*) {}
