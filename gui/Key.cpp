#include "gui/Key.h"

void RegisterModule_Key(ovrin::com::Module*) {}

void UnregisterModule_Key(ovrin::com::Module*) {}
