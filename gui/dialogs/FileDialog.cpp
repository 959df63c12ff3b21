#include "gui/dialogs/FileDialog.h"

void RegisterModule_FileDialog(ovrin::com::Module*) {}

void UnregisterModule_FileDialog(ovrin::com::Module*) {}
