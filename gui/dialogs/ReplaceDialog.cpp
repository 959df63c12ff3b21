#include "gui/dialogs/ReplaceDialog.h"

void RegisterModule_ReplaceDialog(ovrin::com::Module*) {}

void UnregisterModule_ReplaceDialog(ovrin::com::Module*) {}
