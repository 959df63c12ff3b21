#include "gui/dialogs/ReplaceDialog.h"
#include "com/runtimeFiles.h"

void RegisterModule_ReplaceDialog(ovrin::com::Module*) {}

void UnregisterModule_ReplaceDialog(ovrin::com::Module*) {}
