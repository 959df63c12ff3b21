#include "gui/FormDesigner.h"
#include "com/runtimeFiles.h"

void RegisterModule_FormDesigner(ovrin::com::Module*) {}

void UnregisterModule_FormDesigner(ovrin::com::Module*) {}
