#include "gui/dialogs/FindDialog.h"

void RegisterModule_FindDialog(ovrin::com::Module*) {}

void UnregisterModule_FindDialog(ovrin::com::Module*) {}
