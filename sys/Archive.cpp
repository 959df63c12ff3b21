#include "sys/Archive.h"

void RegisterModule_Archive(ovrin::com::Module*) {}

void UnregisterModule_Archive(ovrin::com::Module*) {}
