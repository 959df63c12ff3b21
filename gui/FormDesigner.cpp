#include "gui/FormDesigner.h"

void RegisterModule_FormDesigner(ovrin::com::Module*) {}

void UnregisterModule_FormDesigner(ovrin::com::Module*) {}
