#include "gui/Key.h"
#include "com/runtimeFiles.h"

void RegisterModule_Key(ovrin::com::Module*) {}

void UnregisterModule_Key(ovrin::com::Module*) {}
