#include "gui/dialogs/GoToDialog.h"

void RegisterModule_GoToDialog(ovrin::com::Module*) {}

void UnregisterModule_GoToDialog(ovrin::com::Module*) {}
