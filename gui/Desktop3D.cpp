#include "gui/Desktop3D.h"
#include "com/runtimeFiles.h"

void RegisterModule_Desktop3D(ovrin::com::Module*) {}

void UnregisterModule_Desktop3D(ovrin::com::Module*) {}
