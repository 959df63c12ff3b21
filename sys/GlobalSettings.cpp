#include "sys/GlobalSettings.h"

void RegisterModule_GlobalSettings(ovrin::com::Module*) {}

void UnregisterModule_GlobalSettings(ovrin::com::Module*) {}
