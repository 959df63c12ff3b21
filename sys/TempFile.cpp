#include "sys/TempFile.h"

void RegisterModule_TempFile(ovrin::com::Module*) {}

void UnregisterModule_TempFile(ovrin::com::Module*) {}
