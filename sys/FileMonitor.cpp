#include "sys/FileMonitor.h"

void RegisterModule_FileMonitor(ovrin::com::Module*) {}

void UnregisterModule_FileMonitor(ovrin::com::Module*) {}
