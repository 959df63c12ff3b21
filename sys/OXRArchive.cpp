#include "sys/OXRArchive.h"

void RegisterModule_OXRArchive(ovrin::com::Module*) {}

void UnregisterModule_OXRArchive(ovrin::com::Module*) {}
