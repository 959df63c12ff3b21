#include "gui/dialogs/GoToDialog.h"
#include "com/runtimeFiles.h"

void RegisterModule_GoToDialog(ovrin::com::Module*) {}

void UnregisterModule_GoToDialog(ovrin::com::Module*) {}
