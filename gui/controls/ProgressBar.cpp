#include "gui/controls/ProgressBar.h"
#include "com/runtimeFiles.h"

void RegisterModule_ProgressBar(ovrin::com::Module*) {}

void UnregisterModule_ProgressBar(ovrin::com::Module*) {}
