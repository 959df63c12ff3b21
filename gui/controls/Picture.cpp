#include "gui/controls/Picture.h"
#include "com/runtimeFiles.h"

void RegisterModule_Picture(ovrin::com::Module*) {}

void UnregisterModule_Picture(ovrin::com::Module*) {}
