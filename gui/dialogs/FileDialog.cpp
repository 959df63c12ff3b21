#include "gui/dialogs/FileDialog.h"
#include "com/runtimeFiles.h"

void RegisterModule_FileDialog(ovrin::com::Module*) {}

void UnregisterModule_FileDialog(ovrin::com::Module*) {}
