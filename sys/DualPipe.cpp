#include "sys/DualPipe.h"

void RegisterModule_DualPipe(ovrin::com::Module*) {}

void UnregisterModule_DualPipe(ovrin::com::Module*) {}
