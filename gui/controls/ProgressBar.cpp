#include "gui/controls/ProgressBar.h"

void RegisterModule_ProgressBar(ovrin::com::Module*) {}

void UnregisterModule_ProgressBar(ovrin::com::Module*) {}
